#include "platform/foundation/ReadFile.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> readFile(const std::string& path) {
    int fd = engine::retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
        engine::log("cannot open %s: %s", path.c_str(), strerror(errno));
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            engine::log("cannot read %s: %s", path.c_str(), strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(chunk, size_t(n));
    }
    ::close(fd);
    return text;
}

} // namespace platform
