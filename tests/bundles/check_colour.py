"""Checks that every pixel of a screenshot is one colour (within 2 per channel).

usage: check_colour.py PNG R,G,B
"""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGB")
want = tuple(int(c) for c in sys.argv[2].split(","))
colours = img.getcolors(maxcolors=img.size[0] * img.size[1])
off = [(n, c) for n, c in colours if any(abs(a - b) > 2 for a, b in zip(c, want))]
if off:
    off.sort(reverse=True)
    print("%s: %d pixels are not %s; most common: %s" % (sys.argv[1], sum(n for n, _ in off), want, off[:5]))
    sys.exit(1)
print("%s: all %dx%d pixels are %s" % (sys.argv[1], img.size[0], img.size[1], want))
