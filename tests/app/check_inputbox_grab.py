"""Checks a screen grab of the input box window (750x1334, placed by SDL,
found by its blue frame): the blue game frame, the white box along the bottom 80 rows
with the typed text in it, and the green confirm button at the right.

usage: check_inputbox_grab.py PNG
"""
import sys
from PIL import Image

grab = Image.open(sys.argv[1]).convert("RGB")
screen = grab.load()
blue = (0, 0, 255)
middle = grab.size[1] // 2
left = next(x for x in range(grab.size[0]) if screen[x, middle] == blue)
top = next(y for y in range(grab.size[1]) if screen[left + 10, y] == blue)
width, height = 750, 1334
def at(x, y):
    return screen[left + x, top + y]
assert at(width // 2, height // 2) == blue, ("no game frame", at(width // 2, height // 2))
row = height - 40
white = [x for x in range(width) if at(x, row) == (255, 255, 255)]
dark = [x for x in range(width // 2) if max(at(x, row)) < 80]
button = [x for x in range(width) if all(abs(a - b) <= 3 for a, b in zip(at(x, row), (76, 179, 67)))]
assert len(white) > width // 3, ("no white box", len(white))
assert dark, "no typed text"
assert len(button) > 50 and min(button) >= width - 122, ("no confirm button", len(button))
print("input box window grab ok")
