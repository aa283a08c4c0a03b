"""Checks that a screenshot is a PNG of the given size filled with one opaque, non-black colour."""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGBA")
expected = (int(sys.argv[2]), int(sys.argv[3]))
assert img.size == expected, (img.size, expected)
colours = img.getcolors(maxcolors=4)
assert colours is not None and len(colours) == 1, colours
r, g, b, a = colours[0][1]
assert a == 255 and (r, g, b) != (0, 0, 0), colours[0]
print("screenshot ok:", img.size, colours[0][1])
