#pragma once
// Numbers read from the texts scripts hand to the shell methods, the way the
// platform's string classes read them: leading spaces, an optional sign and
// the longest number prefix; no number at all gives 0, and an integer out of
// range is clamped. Any thread (plain text).

#include <cstdint>
#include <string>

namespace app {

class ShellMethodsNumbers {
public:
    // "600" -> 600, " -3x" -> -3, "abc" -> 0, "99999999999" -> INT32_MAX.
    static int32_t intValue(const std::string& text);
    // "1.5" -> 1.5, "2e3" -> 2000, "abc" -> 0; never infinite or NaN.
    static float floatValue(const std::string& text);
    // Whether the whole text (spaces aside) is a decimal integer.
    static bool isInteger(const std::string& text);
};

} // namespace app
