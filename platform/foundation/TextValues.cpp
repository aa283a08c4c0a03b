/*
 * Converts Values and text to integers, doubles, booleans and display text, and compares Values
 * across types. The conversions switch on the type and hand text to parsers that read a leading
 * part, ignore the rest and give zero or false instead of an error. Display text is built by
 * description and layout calling each other for nested containers. Comparison reuses the numeric
 * conversions, so a change to those also changes what counts as equal.
 */
#include "platform/foundation/TextValues.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

// A fixed set, unlike isspace, which follows the locale and must not be given a negative char.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipBlanks(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

// Tries more significant digits until the text reads back as the same number: 1.5 fails with one
// digit ("2") and stops at two. Seventeen digits are enough for any double.
std::string shortestDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buffer[40];
    for (int precision = 1; precision <= 17; ++precision) {
        snprintf(buffer, sizeof buffer, "%.*g", precision, d);
        if (strtod(buffer, nullptr) == d) break;
    }
    return buffer;
}

// An array of 1 and 2 becomes "[\n\t1,\n\t2\n]". A nested value's lines get no further tabs, and
// an empty container has no comma to remove.
void layout(const Value& value, std::string* out) {
    bool dictionary = value.type() == Value::Type::Dictionary;
    *out += dictionary ? "{\n" : "[\n";
    size_t lastComma = std::string::npos;
    if (dictionary) {
        for (const auto& [key, item] : value.entries()) {
            *out += "\t" + key + " : " + description(item);
            lastComma = out->size();
            *out += ",\n";
        }
    } else {
        for (size_t i = 0; i < value.size(); ++i) {
            *out += "\t" + description(value.at(i));
            lastComma = out->size();
            *out += ",\n";
        }
    }
    *out += dictionary ? "}" : "]";
    // The whole text's last comma goes, which is the last entry's: a nested
    // value's own commas come before it.
    if (lastComma != std::string::npos) out->erase(lastComma, 1);
}

} // namespace

int64_t integerValueOfText(const std::string& text) {
    size_t at = skipBlanks(text);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    uint64_t magnitude = 0;
    // The negative range reaches one further: 9223372036854775808 against 9223372036854775807.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; at < text.size() && isDigit(text[at]); ++at) {
        unsigned digit = unsigned(text[at] - '0');
        // Tested before multiplying, so the magnitude cannot overflow. After 922337203685477580 a
        // positive number may still take the digit 7, as (limit - 7) / 10 is that same value; with
        // 8 the quotient is one lower and the result is clamped.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // The lowest value is returned directly because its magnitude does not fit in int64_t and
    // could not be negated there.
    if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
    return int64_t(magnitude);
}

double doubleValueOfText(const std::string& text) {
    size_t start = skipBlanks(text), at = start;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "-"
    // give 0.
    size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) ++at, ++digits;
    }
    if (digits == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        // The exponent is taken only when a digit follows: "2e3x" is 2000, but "2e+" is 2.
        size_t e = at + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e])) ++e;
            at = e;
        }
    }
    // Only the checked prefix reaches strtod, so no "inf", "nan" or hex form.
    return strtod(text.substr(start, at - start).c_str(), nullptr);
}

// Decided by the first character after blanks, a sign and zeros: "007" and "yes" are true, "000"
// is false, and so is "0.5", which stops at the point.
bool boolValueOfText(const std::string& text) {
    size_t at = skipBlanks(text);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    while (at < text.size() && text[at] == '0') ++at;
    if (at >= text.size()) return false;
    char c = text[at];
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

int64_t integerValue(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool: return value.asBool() ? 1 : 0;
    case Value::Type::Integer: return value.asInteger();
    case Value::Type::Double: {
        double d = value.asDouble();
        // NaN fails both range tests below and would reach the cast, whose result is undefined for
        // it.
        if (std::isnan(d)) return 0;
        // As a double this constant rounds up to 2^63, the first value too large for the cast,
        // hence >= and not >.
        if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return int64_t(d);
    }
    case Value::Type::Text: return integerValueOfText(value.asText());
    default: return 0;
    }
}

// Clamps instead of wrapping: 3000000000 gives 2147483647.
int32_t intValue(const Value& value) {
    int64_t n = integerValue(value);
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (n < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(n);
}

double doubleValue(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool: return value.asBool() ? 1 : 0;
    case Value::Type::Integer: return double(value.asInteger());
    case Value::Type::Double: return value.asDouble();
    case Value::Type::Text: return doubleValueOfText(value.asText());
    default: return 0;
    }
}

bool boolValue(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool: return value.asBool();
    case Value::Type::Integer: return value.asInteger() != 0;
    // NaN differs from 0 and so is true here, although integerValue gives 0 for it.
    case Value::Type::Double: return value.asDouble() != 0;
    case Value::Type::Text: return boolValueOfText(value.asText());
    default: return false;
    }
}

std::string description(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null: return "<null>";
    case Value::Type::Bool: return value.asBool() ? "1" : "0";
    case Value::Type::Integer: return std::to_string(value.asInteger());
    case Value::Type::Double: return shortestDouble(value.asDouble());
    case Value::Type::Text: return value.asText();
    default: {
        std::string out;
        layout(value, &out);
        return out;
    }
    }
}

// A missing value prints as "(null)", a Null value that is present as "<null>".
std::string description(const std::optional<Value>& value) { return value ? description(*value) : "(null)"; }

bool isEqualValue(const Value& a, const Value& b) {
    bool aNumber = a.isNumber() || a.type() == Value::Type::Bool;
    bool bNumber = b.isNumber() || b.type() == Value::Type::Bool;
    if (aNumber && bNumber) {
        // Without a double on either side the comparison stays in integers, since doubles merge
        // neighbours above 2^53: 9007199254740993 would equal 9007199254740992.
        if (a.type() != Value::Type::Double && b.type() != Value::Type::Double)
            return integerValue(a) == integerValue(b);
        return doubleValue(a) == doubleValue(b);
    }
    if (a.type() != b.type()) return false;
    if (a.type() == Value::Type::Array) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!isEqualValue(a.at(i), b.at(i))) return false;
        return true;
    }
    if (a.type() == Value::Type::Dictionary) {
        if (a.entries().size() != b.entries().size()) return false;
        // With equal sizes, finding each key of `a` in `b` also shows that `b` has no further
        // keys.
        for (const auto& [key, item] : a.entries())
            if (!b.has(key) || !isEqualValue(item, b.get(key))) return false;
        return true;
    }
    return a == b;
}

} // namespace platform
