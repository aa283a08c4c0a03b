#!/usr/bin/python3
"""Draws the pay centre's own title icon into DEROD.bundle:
"orv_pay_titleIcon.png", 60 x 60 (shown at 30 x 30 points on a 2x screen),
an orange coin with a white yuan sign, with the standard library only (zlib
for the PNG).

    make_pay_images.py [OUTPUT_FOLDER]   # default: DEROD.bundle beside this script
"""

import math
import os
import sys

from pngwrite import png

SIZE = 60
ORANGE = (0xFF, 0x66, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4


def segment(x, y, x0, y0, x1, y1, half_width):
    """Whether (x, y) lies within half_width of the segment."""
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= half_width


def coin(x, y):
    return (x - 30) ** 2 + (y - 30) ** 2 <= 28 ** 2


def yuan(x, y):
    w = 2.6
    return (
        segment(x, y, 19, 14, 30, 29, w)
        or segment(x, y, 41, 14, 30, 29, w)
        or segment(x, y, 30, 29, 30, 47, w)
        or segment(x, y, 20, 32, 40, 32, w)
        or segment(x, y, 20, 40, 40, 40, w)
    )


def draw():
    """Each pixel from SAMPLES x SAMPLES samples: white sign on an orange coin."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            inside = sign = 0
            for i in range(SAMPLES):
                for j in range(SAMPLES):
                    x, y = px + (i + 0.5) / SAMPLES, py + (j + 0.5) / SAMPLES
                    if coin(x, y):
                        inside += 1
                        sign += yuan(x, y)
            if inside == 0:
                row.append((0, 0, 0, 0))
                continue
            mix = sign / inside
            colour = tuple(round(o + (w - o) * mix) for o, w in zip(ORANGE, WHITE))
            row.append(colour + (round(255 * inside / n),))
        rows.append(row)
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "DEROD.bundle")
    with open(os.path.join(folder, "orv_pay_titleIcon.png"), "wb") as out:
        out.write(png(draw()))


if __name__ == "__main__":
    main()
