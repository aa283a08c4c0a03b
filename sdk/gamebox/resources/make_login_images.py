#!/usr/bin/python3
"""Draws the login view's own icons into DEROD.bundle: "orv_new_user.png"
(a person: head and shoulders) and "orv_new_phone.png" (a handset), 20 x 20
grey on transparent, with the standard library only (zlib for the PNG).

    make_login_images.py [OUTPUT_FOLDER]   # default: DEROD.bundle beside this script
"""

import os
import sys

from pngwrite import draw, png

SIZE = 20
GREY = (0x99, 0x99, 0x99)


def user(x, y):
    head = (x - 10) ** 2 + (y - 6.5) ** 2 <= 4.2 ** 2
    # Shoulders: the top half of an ellipse standing on the bottom edge.
    body = y >= 12 and ((x - 10) / 8.5) ** 2 + ((y - 19) / 7) ** 2 <= 1
    return head or body


def phone(x, y):
    def rounded(x0, y0, x1, y1, r):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    body = rounded(5, 1, 15, 19, 2)
    screen = 6.5 <= x <= 13.5 and 3.5 <= y <= 14.5
    button = (x - 10) ** 2 + (y - 16.8) ** 2 <= 1.1 ** 2
    return body and not screen and not button


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "DEROD.bundle")
    for name, shape in (("orv_new_user.png", user), ("orv_new_phone.png", phone)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png(draw(SIZE, GREY, shape)))


if __name__ == "__main__":
    main()
