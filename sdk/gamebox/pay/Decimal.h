#pragma once
// The pay centre's decimal numbers: a 64-bit mantissa with a decimal scale,
// so 6.00 × 0.950000 is exactly 5.7 where binary floating point is not.
// Results of the pay arithmetic are cut toward zero at two places and
// written as plain text without trailing zeros ("5.7", "6", "100").
//
// Coin amounts are ⌈yuan × 10⌉ computed exactly on the decimal. The
// platform's clients share a single-precision rule (strtof, × 10.0f,
// ceilf), which gives the same for every two-place amount up to 100000.00
// but drops digits above it (16777217 would give 167772160); double
// precision would give 2 coins for "0.10".
//
// Any thread (plain values).

#include <cstdint>
#include <optional>
#include <string>

namespace sdk::gamebox {

class Decimal {
public:
    // Digits with at most one point and at least one digit ("6", "6.00",
    // ".5", "5."), an optional leading "-"; nothing else. Absent when the
    // text is no such number or its digits do not fit 64 bits.
    static std::optional<Decimal> parse(const std::string& text);

    // Exact results, absent when they do not fit the mantissa.
    std::optional<Decimal> times(const Decimal& other) const;
    std::optional<Decimal> minus(const Decimal& other) const;
    // Cut toward zero at `places` decimal places.
    Decimal roundedDown(int places) const;

    bool isNegative() const { return mantissa_ < 0; }
    // Plain text without trailing zeros: "5.7", "6", "-0.5", "0".
    std::string text() const;

    int64_t mantissa() const { return mantissa_; }
    int scale() const { return scale_; }

private:
    Decimal(int64_t mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}
    int64_t mantissa_ = 0;
    int scale_ = 0; // value = mantissa / 10^scale
};

// `calculateMoney:money1:way:`: way "*" multiplies, "-" subtracts, then the
// result is cut down at two places and written plain. "" (and a log line)
// when an operand is no number, the way is unknown or the result overflows.
std::string calculateMoney(const std::string& money, const std::string& money1, const std::string& way);

// ⌈yuan × 10⌉, exact; 0 and a log line for a text that is no number or a
// result beyond int.
int coinAmount(const std::string& yuan);

} // namespace sdk::gamebox
