"""Checks that two screenshots hold the same pixels and that the frame is not
one colour (so an empty draw cannot pass).

usage: check_same_pixels.py A.png B.png
"""
import sys
from PIL import Image

a, b = (Image.open(p).convert("RGBA") for p in sys.argv[1:3])
if a.size != b.size:
    print("sizes differ: %s and %s" % (a.size, b.size))
    sys.exit(1)
differ = sum(1 for p, q in zip(a.getdata(), b.getdata()) if p != q)
colours = len(a.getcolors(maxcolors=a.size[0] * a.size[1]))
print("%d of %d pixels differ; %d colours" % (differ, a.size[0] * a.size[1], colours))
sys.exit(0 if differ == 0 and colours > 2 else 1)
