/*
 * Formats a line in a heap buffer and writes it to standard output, or drops it when memory runs
 * out.
 */
#include "engine/foundation/Log.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace engine {

namespace {
constexpr size_t kLogBufferSize = 16384;
}

void log(const char* format, ...) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kLogBufferSize]);
    if (!buffer) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer.get(), kLogBufferSize - 3, format, args);
    va_end(args);
    if (n < 0) return; // a formatting error cannot be mended by retrying
    // vsnprintf returns the uncut length: for 20000 characters it wrote 16380, so the newline goes
    // to index 16380.
    size_t len = std::min<size_t>(size_t(n), kLogBufferSize - 4);
    buffer[len] = '\n';
    buffer[len + 1] = '\0';
    fputs(buffer.get(), stdout);
    fflush(stdout);
}

} // namespace engine
