"""Checks a screenshot of the sdk-login bundle: the game-box login panel
(white, 300 x 310 points, centred, with its orange login button and grey
texts) over the green game frame, which the login window dims to half its
brightness.

usage: check_login_screenshot.py PNG WIDTH HEIGHT
"""
import sys
from PIL import Image

img = Image.open(sys.argv[1]).convert("RGBA")
width, height = int(sys.argv[2]), int(sys.argv[3])
assert img.size == (width, height), img.size
px = img.load()
dimmed = (0, 102, 0)
near = lambda c, ref, tol=3: all(abs(a - b) <= tol for a, b in zip(c[:3], ref))
for x, y in [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1), (20, height // 2)]:
    assert near(px[x, y], dimmed), ("dimmed game frame", (x, y), px[x, y])
# The panel: 600 x 620 pixels around the centre.
left, top = (width - 600) // 2, (height - 620) // 2
white = orange = grey = 0
for y in range(top + 4, top + 616, 4):
    for x in range(left + 4, left + 596, 4):
        c = px[x, y]
        white += min(c[:3]) >= 245
        orange += near(c, (255, 128, 35), 8)
        grey += max(c[:3]) < 200 and max(c[:3]) - min(c[:3]) < 20
total = (612 // 4) * (592 // 4)
assert white > total * 0.5, ("no white panel", white, total)
assert orange > 500, ("no login button", orange)
assert grey > 50, ("no texts on the panel", grey)
# Just outside the panel's sides the game shows, dimmed.
for x in (left - 6, left + 606):
    assert near(px[x, height // 2], dimmed), ("outside the panel", x, px[x, height // 2])
print("login screenshot ok: %d white, %d orange and %d grey samples of %d" % (white, orange, grey, total))
