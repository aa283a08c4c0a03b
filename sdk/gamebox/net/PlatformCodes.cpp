/*
 * Turns the loosely typed values of a reply into texts, integers, yes/no answers and payment
 * verdicts. asInteger and equals work on the text that textOf makes, so they treat a number and
 * its spelling alike; the stricter readers look at the value's type first. The verdict functions
 * combine both kinds: the lenient asInteger finds success, then cleanInteger decides between
 * refusal and unknown. No state is kept between calls, so their order is free.
 */
#include "sdk/gamebox/net/PlatformCodes.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace sdk::gamebox::codes {

using platform::Value;

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<std::string> textOf(const Value& value) {
    switch (value.type()) {
    case Value::Type::Text: return value.asText();
    case Value::Type::Bool: return std::string(value.asBool() ? "true" : "false");
    case Value::Type::Integer: return std::to_string(value.asInteger());
    case Value::Type::Double: {
        // The value's own decimal, not the bytes that carried it: 1.0 is "1".
        char buffer[400];
        // Fixed format matters to asInteger: 1e21 written as "1e+21" would stop at the "e" and
        // read as 1, a paid flag. The longest fixed double needs under 330 characters, so the
        // buffer holds it.
        auto made = std::to_chars(buffer, buffer + sizeof buffer, value.asDouble(), std::chars_format::fixed);
        if (made.ec != std::errc()) return std::nullopt;
        return std::string(buffer, made.ptr);
    }
    case Value::Type::Null:
    case Value::Type::Array:
    case Value::Type::Dictionary: break;
    }
    return std::nullopt;
}

std::optional<std::string> textOf(const std::optional<Value>& value) {
    return value ? textOf(*value) : std::nullopt;
}

int64_t asIntegerText(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    // Takes one sign at most: in "+-1" the loop below meets "-" first and the result is 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t n = 0; // kept negative when negative, so the lowest value fits
    for (; i < s.size() && isDigit(s[i]); ++i) {
        const int d = s[i] - '0';
        // The bound is tested before multiplying, since signed overflow is undefined. With n =
        // 922337203685477580, a next digit 7 gives exactly kMax, while 8 is held there. Once held,
        // further digits leave n at the bound.
        if (negative) n = n < (kMin + d) / 10 ? kMin : n * 10 - d;
        else n = n > (kMax - d) / 10 ? kMax : n * 10 + d;
    }
    return n;
}

int64_t asInteger(const Value& value) {
    const auto text = textOf(value);
    return text ? asIntegerText(*text) : 0;
}

bool equals(const Value& value, std::string_view text) {
    const auto own = textOf(value);
    // No numeric reading here: the text "01" does not equal "1", though asInteger reads it as 1.
    return own && *own == text;
}

bool isText(const Value& value, std::string_view text) {
    return value.type() == Value::Type::Text && value.asText() == text;
}

std::optional<int64_t> cleanInteger(const Value& value) {
    if (value.type() == Value::Type::Integer) return value.asInteger();
    if (value.type() != Value::Type::Text) return std::nullopt;
    const std::string& s = value.asText();
    const size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    // Rejects "" and a lone sign, which also guarantees that s[0] exists below.
    if (start == s.size()) return std::nullopt;
    for (size_t i = start; i < s.size(); ++i)
        if (!isDigit(s[i])) return std::nullopt;
    int64_t n = 0;
    // from_chars accepts a leading "-" but not "+", so the plus is stepped over.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    const auto read = std::from_chars(first, s.data() + s.size(), n);
    if (read.ec != std::errc() || read.ptr != s.data() + s.size()) return std::nullopt;
    return n;
}

std::optional<std::string> shownText(const Value& value) {
    if (value.type() != Value::Type::Text) return std::nullopt;
    return value.asText();
}

std::optional<std::string> shownText(const std::optional<Value>& value) {
    return value ? shownText(*value) : std::nullopt;
}

bool readsAsAmount(const Value& value) {
    if (value.type() == Value::Type::Integer) return value.asInteger() >= 0;
    if (value.type() == Value::Type::Double) return value.asDouble() >= 0;
    if (value.type() != Value::Type::Text) return false;
    size_t before = 0, after = 0, points = 0;
    for (char c : value.asText()) {
        if (c == '.') {
            if (++points > 1) return false;
        } else if (isDigit(c)) {
            ++(points ? after : before);
        } else {
            return false;
        }
    }
    // "6.00" ends with before 1, points 1, after 2 and passes; an empty text fails on before.
    return before > 0 && (points == 0 || after > 0);
}

bool asFlag(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool: return value.asBool();
    case Value::Type::Integer: return value.asInteger() != 0;
    case Value::Type::Double: return value.asDouble() != 0;
    case Value::Type::Text: break;
    default: return false;
    }
    const std::string& s = value.asText();
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    // Nothing but zeros, or nothing at all, is no. "007" goes on to the 7 and is yes; the text
    // "0.5" stops at the point and is no.
    if (i == s.size()) return false;
    const char c = s[i];
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

// Success is tested first because cleanInteger rejects spellings such as " 1" or "1.0". So "1.0"
// is Paid, "2" Refused, "2.0" Unknown; true reads as 0 and is not clean, hence Unknown.
Verdict ofCharge(const Value& flag) {
    if (asInteger(flag) == 1) return Verdict::Paid;
    return cleanInteger(flag) ? Verdict::Refused : Verdict::Unknown;
}

Verdict ofOrder(const Value& flag) {
    const int64_t code = asInteger(flag);
    if (code == 1) return Verdict::Paid;
    // Must come before cleanInteger, which accepts 11 and would make it a refusal, as it is in
    // ofCharge.
    if (code == 11) return Verdict::NothingToPay;
    return cleanInteger(flag) ? Verdict::Refused : Verdict::Unknown;
}

const char* nameOf(Verdict verdict) {
    switch (verdict) {
    case Verdict::Paid: return "paid";
    case Verdict::NothingToPay: return "nothing to pay";
    case Verdict::Refused: return "refused";
    case Verdict::Unknown: return "unreadable";
    }
    return "?";
}

} // namespace sdk::gamebox::codes
