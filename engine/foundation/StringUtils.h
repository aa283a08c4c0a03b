#pragma once
// Small shared helpers: printf-style formatting into a std::string, the wall
// clock in seconds and the next power of two. Any thread.

#include <cstdint>
#include <string>

namespace engine {

namespace StringUtils {

// The formatted text, however long; empty when the format cannot be applied.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace StringUtils

namespace utils {

// Seconds since the epoch from the time of day, with microseconds.
double secondsNow();

} // namespace utils

// The smallest power of two not below `value`; 0 gives 0, and so does any
// value above 2^31 (the result does not fit).
uint32_t nextPowerOfTwo(uint32_t value);

} // namespace engine
