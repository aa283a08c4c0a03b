#pragma once
// The engine's log line and the fail-and-log helper. Any thread.

namespace engine {

// Formats one line (cut at 16380 characters), appends a newline, writes it to
// standard output and flushes.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace engine

// Checks a precondition once at the top of a function: logs where and why,
// then returns the given value.
#define FAIL_IF(cond, ret, fmt, ...)                                                  \
    do {                                                                             \
        if (cond) {                                                                  \
            ::engine::log("%s:%d %s: " fmt, __FILE_NAME__, __LINE__,                 \
                          __func__ __VA_OPT__(, ) __VA_ARGS__);                      \
            return ret;                                                              \
        }                                                                            \
    } while (0)
