#!/usr/bin/env python3
"""The pay centre's prices and coin amounts, computed apart from the runtime
with Python's decimal module and an exact single-precision emulation:

  price(amount, discount)   amount × "%f" of the float discount, cut down
                             at two places, written without trailing zeros
  shown discount            "（%.1f折）" of the float discount × 10
  coins(yuan text)          ⌈yuan × 10⌉ exactly ("single" also gives
                            ceilf(strtof(text) * 10.0f), the clients' rule)

Reads "amount discount" lines, "coins TEXT" lines or "voucher amount
coupon discount" lines on standard input and
writes one JSON object per line."""
import json
import math
import struct
import sys
from decimal import Decimal, ROUND_CEILING, ROUND_DOWN


def f32(x):
    """The nearest single-precision value of a double."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def strtof(text):
    # Round the exact decimal straight to single precision (no detour
    # through double): pick the nearer of the two neighbouring floats.
    exact = Decimal(text)
    guess = f32(float(exact))
    below = guess if Decimal(guess) <= exact else struct.unpack("<f", struct.pack("<i", struct.unpack("<i", struct.pack("<f", guess))[0] - 1))[0]
    above = struct.unpack("<f", struct.pack("<i", struct.unpack("<i", struct.pack("<f", below))[0] + 1))[0]
    lo, hi = exact - Decimal(below), Decimal(above) - exact
    if lo < hi:
        return below
    if hi < lo:
        return above
    return below if struct.unpack("<i", struct.pack("<f", below))[0] % 2 == 0 else above


def plain(d):
    # str() of a normalized 100.00 would give "1E+2".
    text = format(d.normalize(), "f")
    return "0" if text in ("-0", "0") else text


def price(amount, discount_float):
    d = Decimal(amount) * Decimal("%f" % discount_float)
    return plain(d.quantize(Decimal("0.01"), rounding=ROUND_DOWN))


def coins_single(text):
    # The platform clients' single-precision rule: a float times 10 is exact
    # in double; rounding it once to single is what the float multiplication
    # does.
    return math.ceil(f32(strtof(text) * 10.0))


def coins(text):
    # The pay centre's rule: the exact ceiling, which the single-precision
    # rule meets for two-place amounts up to 100000.00.
    return int((Decimal(text) * 10).to_integral_value(rounding=ROUND_CEILING))


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        if parts[0] == "coins":
            print(json.dumps({"yuan": parts[1], "coins": coins(parts[1]), "single": coins_single(parts[1])}))
            continue
        if parts[0] == "voucher":
            # money − coupon, cut at two places ("0" below zero), then × discount.
            amount, coupon, discount = parts[1:]
            factor = f32(float(discount)) or 1.0
            diff = (Decimal(amount) - Decimal(coupon)).quantize(Decimal("0.01"), rounding=ROUND_DOWN)
            djq = "0" if diff < 0 else plain(diff)
            real = price(plain(diff), factor)
            real = "0" if Decimal(real) < 0 else real
            print(json.dumps({"amount": amount, "coupon": coupon, "discount": discount, "djqMoney": djq,
                              "realMoney": real, "coins": coins(real)}))
            continue
        amount, discount = parts
        factor = f32(float(discount))
        if factor == 0:
            factor = 1.0
        real = price(amount, factor)
        print(json.dumps({"amount": amount, "discount": discount, "price": real,
                          "shown": "（%.1f折）" % f32(factor * 10.0), "coins": coins(real)},
                         ensure_ascii=False))


if __name__ == "__main__":
    main()
