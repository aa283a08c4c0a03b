#!/usr/bin/python3
"""Draws the menu list pages' own images into DEROD.bundle, with the standard
library only (zlib for the PNG):

- "OV_line.png": the thin grey rule under the vouchers' tabs (4 x 1, opaque).
- "OV_suCouponState_end.png": the stamp of an ended voucher (60 x 60, a grey
  ring crossed by a bar).
- "OV_suCouponState_<use>.png" for the state codes 0, 1 and 2: an orange
  ring with a dot, a green ring with a tick, a grey ring with a cross.

    make_menu_images.py [OUTPUT_FOLDER]   # default: DEROD.bundle beside this script
"""

import math
import os
import sys

from pngwrite import draw, png


STAMP = 60
CENTRE = STAMP / 2


def ring(x, y):
    r = math.hypot(x - CENTRE, y - CENTRE)
    return 25 <= r <= 28.5


def near_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half_width


def ended(x, y):
    return ring(x, y) or near_segment(x, y, 14, 46, 46, 14, 2.5)


def usable(x, y):
    return ring(x, y) or math.hypot(x - CENTRE, y - CENTRE) <= 7


def used(x, y):
    return ring(x, y) or near_segment(x, y, 18, 31, 26, 39, 2.5) or near_segment(x, y, 26, 39, 43, 21, 2.5)


def lapsed(x, y):
    return ring(x, y) or near_segment(x, y, 20, 20, 40, 40, 2.5) or near_segment(x, y, 20, 40, 40, 20, 2.5)


ORANGE = (0xFF, 0x7F, 0x00)
GREEN = (0x33, 0xAA, 0x55)
GREY = (0x99, 0x99, 0x99)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "DEROD.bundle")
    images = {
        "OV_line.png": png([[(0xCC, 0xCC, 0xCC, 255)] * 4]),
        "OV_suCouponState_end.png": png(draw(STAMP, GREY, ended)),
        "OV_suCouponState_0.png": png(draw(STAMP, ORANGE, usable)),
        "OV_suCouponState_1.png": png(draw(STAMP, GREEN, used)),
        "OV_suCouponState_2.png": png(draw(STAMP, GREY, lapsed)),
    }
    for name, data in images.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
