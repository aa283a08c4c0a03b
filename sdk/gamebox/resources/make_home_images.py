#!/usr/bin/python3
"""Draws the menu home page's own image into DEROD.bundle, with the standard
library only (zlib for the PNG):

- "OV_Helper_UserIcon.png": the avatar placeholder (100 x 100, shown at
  50 x 50 points): a light grey disc with a white head and shoulders.

    make_home_images.py [OUTPUT_FOLDER]   # default: DEROD.bundle beside this script
"""

import math
import os
import sys

from pngwrite import png

SIZE = 100
C = SIZE / 2
DISC = (0xC8, 0xCC, 0xD2)
FIGURE = (0xFF, 0xFF, 0xFF)


def in_disc(x, y):
    return math.hypot(x - C, y - C) <= C - 0.5


def in_figure(x, y):
    head = math.hypot(x - C, y - 38) <= 16
    # Shoulders: the upper half of an ellipse below the head, cut by the disc.
    shoulders = y >= 60 and ((x - C) / 30) ** 2 + ((y - 88) / 28) ** 2 <= 1
    return in_disc(x, y) and (head or shoulders)


def pixel(x, y):
    samples = [(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4)]
    disc = sum(in_disc(*s) for s in samples) / 16
    figure = sum(in_figure(*s) for s in samples) / 16
    if disc == 0:
        return (0, 0, 0, 0)
    # The figure over the disc, both inside the disc's coverage.
    t = figure / disc
    colour = tuple(round(d + (f - d) * t) for d, f in zip(DISC, FIGURE))
    return colour + (round(255 * disc),)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "DEROD.bundle")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(os.path.join(folder, "OV_Helper_UserIcon.png"), "wb") as out:
        out.write(png(rows))


if __name__ == "__main__":
    main()
