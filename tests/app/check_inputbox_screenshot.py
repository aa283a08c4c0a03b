"""Checks a screenshot of the input box bundle: the blue game frame with the
single-line box along the bottom (40 points, 80 pixels): white, its text in
black and the green confirm button at the right edge.

usage: check_inputbox_screenshot.py PNG WIDTH HEIGHT
"""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGBA")
width, height = int(sys.argv[2]), int(sys.argv[3])
assert img.size == (width, height), img.size
px = img.load()
blue = (0, 0, 255, 255)
for x, y in [(0, 0), (width - 1, 0), (width // 2, height // 2), (width // 2, height - 84)]:
    assert px[x, y] == blue, ("frame", (x, y), px[x, y])
row = height - 40
white = [x for x in range(width) if px[x, row][:3] == (255, 255, 255)]
dark = [x for x in range(width // 2) if max(px[x, row][:3]) < 80]
# The button's 0.8-alpha green over the field's white.
button = [x for x in range(width) if all(abs(a - b) <= 3 for a, b in zip(px[x, row][:3], (76, 179, 67)))]
assert len(white) > width // 3, ("no white field", len(white))
assert dark, "no text in the field"
assert len(button) > 50 and min(button) >= width - 122, ("no confirm button at the right", button[:3], len(button))
print("input box screenshot ok: button from x=%d" % min(button))
