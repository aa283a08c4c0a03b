"""Checks a screenshot of a video-fit or video-fill bundle: the red game
frame, and the green movie (320 x 160) in the frame rectangle (100, 200,
400, 400) pixels: letterboxed to 400 x 200 at y 300 with "fit", over the
whole rectangle with "fill".

usage: check_video_screenshot.py PNG fit|fill
"""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
mode = sys.argv[2]
px = img.load()


def near(p, colour, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


red, green = (255, 0, 0), (0, 192, 0)
inside = [(110, 310), (490, 490), (300, 400)]
bars = [(110, 210), (300, 290), (300, 510), (490, 590)]
outside = [(95, 400), (505, 400), (300, 195), (300, 605), (10, 10), (740, 1320)]
if mode == "fill":
    inside, outside = inside + bars, outside
else:
    outside = outside + bars
for point in inside:
    assert near(px[point], green), ("movie expected", point, px[point])
for point in outside:
    assert near(px[point], red), ("game frame expected", point, px[point])
# The edges of the movie's rectangle, found along a column and a row.
column = [y for y in range(img.height) if near(px[300, y], green)]
row = [x for x in range(img.width) if near(px[x, 400], green)]
print("video %s: movie rows %d..%d, columns %d..%d" % (mode, column[0], column[-1], row[0], row[-1]))
top, bottom = (200, 599) if mode == "fill" else (300, 499)
assert abs(column[0] - top) <= 2 and abs(column[-1] - bottom) <= 2, "movie rows"
assert abs(row[0] - 100) <= 2 and abs(row[-1] - 499) <= 2, "movie columns"
