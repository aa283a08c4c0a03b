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
import struct
import sys
import zlib


def png(width, height, pixels):
    """RGBA rows → PNG bytes."""
    raw = b"".join(b"\x00" + bytes(sum((list(p) for p in row), [])) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def draw(size, colour, inside):
    """Each pixel's coverage from 4 x 4 samples of `inside(x, y)`."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            hits = sum(inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
            row.append(colour + (round(255 * hits / 16),))
        rows.append(row)
    return rows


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
        "OV_line.png": png(4, 1, [[(0xCC, 0xCC, 0xCC, 255)] * 4]),
        "OV_suCouponState_end.png": png(STAMP, STAMP, draw(STAMP, GREY, ended)),
        "OV_suCouponState_0.png": png(STAMP, STAMP, draw(STAMP, ORANGE, usable)),
        "OV_suCouponState_1.png": png(STAMP, STAMP, draw(STAMP, GREEN, used)),
        "OV_suCouponState_2.png": png(STAMP, STAMP, draw(STAMP, GREY, lapsed)),
    }
    for name, data in images.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
