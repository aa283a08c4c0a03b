/*
 * Does exact decimal arithmetic for money held as text. Amounts are parsed into an integer and a
 * count of decimals, combined in 128 bits, and narrowed to 64 bits only after a range check.
 * Cutting to two places happens once, on the final result, so no step before it loses digits.
 */
#include "sdk/gamebox/pay/Decimal.h"

#include "engine/foundation/Log.h"

#include <cstdlib>
#include <limits>

namespace sdk::gamebox {

namespace {

using Wide = __int128;

// 128 bits hold powers up to 10^38; zero or a negative `n` gives 1.
Wide power10(int n) {
    Wide p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

bool fits(Wide v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

} // namespace

// "6.00" becomes mantissa 600 with scale 2, and ".5" becomes 5 with scale 1.
std::optional<Decimal> Decimal::parse(const std::string& text) {
    size_t i = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    Wide mantissa = 0;
    int scale = 0, digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        mantissa = mantissa * 10 + (c - '0');
        // Checked at each digit, so the next multiplication by ten cannot overflow the wide type.
        if (mantissa > std::numeric_limits<int64_t>::max()) return std::nullopt;
        ++digits;
        if (point) ++scale;
    }
    // Refuses "", "-" and "." for lack of digits, and more than 18 decimals even if they are
    // zeros.
    if (digits == 0 || scale > 18) return std::nullopt;
    return Decimal(int64_t(negative ? -mantissa : mantissa), scale);
}

// 6.00 × 0.950000 is 600 × 950000 = 570000000 at scale 8; dropping seven zeros leaves 57 at scale
// 1, which is 5.7.
std::optional<Decimal> Decimal::times(const Decimal& other) const {
    Wide product = Wide(mantissa_) * Wide(other.mantissa_);
    int scale = scale_ + other.scale_;
    // Drop trailing zeros so an exact result keeps fitting.
    while (scale > 0 && product % 10 == 0) {
        product /= 10;
        --scale;
    }
    if (!fits(product) || scale > 36) return std::nullopt;
    return Decimal(int64_t(product), scale);
}

// Both sides are brought to the larger scale first: 6 - 0.50 becomes 600 - 50 = 550 at scale 2.
std::optional<Decimal> Decimal::minus(const Decimal& other) const {
    int scale = std::max(scale_, other.scale_);
    Wide a = Wide(mantissa_) * power10(scale - scale_);
    Wide b = Wide(other.mantissa_) * power10(scale - other.scale_);
    Wide difference = a - b;
    if (!fits(difference)) return std::nullopt;
    return Decimal(int64_t(difference), scale);
}

// Cuts and never pads: -1.239 at two places gives -1239 / 10 = -123, so -1.23, while 6 stays 6.
Decimal Decimal::roundedDown(int places) const {
    if (scale_ <= places) return *this;
    // C++ division truncates toward zero.
    return Decimal(int64_t(Wide(mantissa_) / power10(scale_ - places)), places);
}

std::string Decimal::text() const {
    int64_t m = mantissa_;
    int scale = scale_;
    while (scale > 0 && m % 10 == 0) {
        m /= 10;
        --scale;
    }
    // Returns before the sign is looked at, so "-0" is never written.
    if (m == 0) return "0";
    bool negative = m < 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart.
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(m) : uint64_t(m);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        // Pads so that a digit stands before the point: 5 at scale 3 becomes "0005", then "0.005".
        if (int(digits.size()) <= scale) digits.insert(0, size_t(scale - int(digits.size()) + 1), '0');
        digits.insert(digits.size() - size_t(scale), ".");
    }
    return negative ? "-" + digits : digits;
}

std::string calculateMoney(const std::string& money, const std::string& money1, const std::string& way) {
    auto a = Decimal::parse(money), b = Decimal::parse(money1);
    FAIL_IF(!a || !b, std::string(), "not a decimal number: \"%s\" %s \"%s\"", money.c_str(), way.c_str(),
            money1.c_str());
    std::optional<Decimal> result;
    if (way == "*") result = a->times(*b);
    else if (way == "-") result = a->minus(*b);
    else FAIL_IF(true, std::string(), "unknown way \"%s\"", way.c_str());
    FAIL_IF(!result, std::string(), "the result of %s %s %s does not fit", money.c_str(), way.c_str(), money1.c_str());
    // 0.99 × 0.95 = 0.9405 is written "0.94".
    return result->roundedDown(2).text();
}

int coinAmount(const std::string& yuan) {
    auto value = Decimal::parse(yuan);
    FAIL_IF(!value, 0, "coin amount of \"%s\": no number", yuan.c_str());
    // Exact: single precision is exact for every two-place amount up to
    // 100000.00 and agrees with this there, but drops digits above it.
    Wide tenfold = Wide(value->mantissa()) * 10, unit = power10(value->scale());
    Wide coins = tenfold / unit; // toward zero: the ceiling for negatives
    // "0.11" gives 110 / 100 = 1 with a remainder, so 2 coins; "0.10" divides evenly and stays 1.
    if (tenfold > 0 && tenfold % unit != 0) ++coins;
    // Tested while still wide, since narrowing first would hide an overflow.
    FAIL_IF(coins < std::numeric_limits<int>::min() || coins > std::numeric_limits<int>::max(), 0,
            "coin amount of \"%s\" is out of range", yuan.c_str());
    return int(coins);
}

} // namespace sdk::gamebox
