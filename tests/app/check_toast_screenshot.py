"""Checks a screenshot of the toast bundle: the green game frame around a
dark grey toast (with white text) in the middle of the screen.

usage: check_toast_screenshot.py PNG WIDTH HEIGHT
"""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGBA")
width, height = int(sys.argv[2]), int(sys.argv[3])
assert img.size == (width, height), img.size
px = img.load()
green = (0, 204, 0, 255)
for x, y in [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1), (width // 2, height // 2 - 20)]:
    assert px[x, y] == green, ("frame", (x, y), px[x, y])
# The toast's top edge is at half the height; its 40-point (80-pixel) body below.
row = height // 2 + 40
grey = [x for x in range(width) if all(abs(c - 85) <= 2 for c in px[x, row][:3])]
white = [x for x in range(width) if min(px[x, row][:3]) > 200]
assert len(grey) > 100, ("no toast", len(grey))
assert white and min(grey) < min(white) and max(white) < max(grey), "no text inside the toast"
middle = (min(grey) + max(grey)) / 2
assert abs(middle - width / 2) <= 2, ("not centred", middle)
print("toast screenshot ok: toast from x=%d to x=%d" % (min(grey), max(grey)))
