/*
 * Formats text by measuring first and writing second, reads the wall clock, and rounds up to a
 * power of two by spreading bits.
 */
#include "engine/foundation/StringUtils.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>

namespace engine {

namespace StringUtils {

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it runs on a copy and `args` stays fresh for the writing
    // pass.
    va_list sizing;
    va_copy(sizing, args);
    const int length = vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (length > 0) {
        text.resize(size_t(length));
        // std::string keeps room for the terminator past size().
        vsnprintf(text.data(), size_t(length) + 1, format, args);
    }
    va_end(args);
    return text;
}

} // namespace StringUtils

namespace utils {

double secondsNow() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return double(now.tv_sec) + double(now.tv_usec) / 1000000.0;
}

} // namespace utils

uint32_t nextPowerOfTwo(uint32_t value) {
    // Subtracting first keeps exact powers: 8 becomes 7 and returns to 8, while 5 becomes 4, fills
    // to 7 and gives 8. 0 wraps to all ones and back to 0.
    value -= 1;
    value |= value >> 1;
    value |= value >> 2;
    value |= value >> 4;
    value |= value >> 8;
    value |= value >> 16;
    return value + 1;
}

} // namespace engine
