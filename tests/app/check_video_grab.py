"""Checks a screen grab of the video window test: somewhere on the screen,
the green movie stretched over 400 x 400 pixels with the red game frame
around it.

usage: check_video_grab.py PNG
"""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
px = img.load()


def green(p):
    return p[1] > 150 and p[0] < 60 and p[2] < 60


def red(p):
    return p[0] > 200 and p[1] < 60 and p[2] < 60


spots = [(x, y) for y in range(0, img.height, 8) for x in range(0, img.width, 8) if green(px[x, y])]
assert spots, "no green movie on the screen"
x0 = min(x for x, _ in spots)
y0 = min(y for _, y in spots)
cx, cy = x0 + 100, y0 + 100
left = cx
while left > 0 and green(px[left - 1, cy]):
    left -= 1
right = cx
while right + 1 < img.width and green(px[right + 1, cy]):
    right += 1
top = cy
while top > 0 and green(px[cx, top - 1]):
    top -= 1
bottom = cy
while bottom + 1 < img.height and green(px[cx, bottom + 1]):
    bottom += 1
width, height = right - left + 1, bottom - top + 1
print("video window grab: movie %dx%d at (%d, %d)" % (width, height, left, top))
assert abs(width - 400) <= 3 and abs(height - 400) <= 3, "movie size"
assert red(px[left - 5, cy]) and red(px[right + 5, cy]) and red(px[cx, top - 5]) and red(px[cx, bottom + 5]), \
    "the game frame around the movie"
