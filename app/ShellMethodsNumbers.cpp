/*
 * Reads numbers out of script text without ever reporting an error: unusable input becomes 0, or
 * false from isInteger. The three methods are stateless and begin alike, with skipSpaces and then
 * one optional sign.
 */
#include "app/ShellMethodsNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace app {

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
size_t skipSpaces(const std::string& text, size_t i) {
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    return i;
}

} // namespace

int32_t ShellMethodsNumbers::intValue(const std::string& text) {
    size_t i = skipSpaces(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping early keeps value from overflowing on long input: "99999999999" stops at
        // 9999999999 and is clamped below. The limit is one above INT32_MAX, so that the magnitude
        // of INT32_MIN, 2147483648, still passes.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

float ShellMethodsNumbers::floatValue(const std::string& text) {
    size_t i = skipSpaces(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Digits, dot and exponent only: "inf" and "nan" are not numbers here.
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return 0.0f;
    float value = 0.0f;
    // from_chars takes no leading plus, which is why the sign was consumed above.
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    // "1e99" is out of range for a float and a lone "." has no digits; both give 0.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0f;
    return negative ? -value : value;
}

bool ShellMethodsNumbers::isInteger(const std::string& text) {
    size_t i = skipSpaces(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // A bare sign or an empty text has no digits.
    if (i == digits) return false;
    // " 12 " passes, "12x" does not.
    return skipSpaces(text, i) == text.size();
}

} // namespace app
