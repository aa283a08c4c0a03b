"""Checks the demo's screenshot: a PNG of the given size, opaque, showing the
demo's scene rather than one flat colour: the background in the corners, the
textured checkerboard (its two exact colours) in the middle, and the blended
sprites' many shades elsewhere, the canvas's text label at the top, the
animated Spine skeleton's two flat region colours at the bottom left, and the
walking DragonBones armature's mesh colours at the bottom right.

usage: check_screenshot.py PNG WIDTH HEIGHT
"""
import sys
from PIL import Image

# The demo's checkerboard texels, drawn with nearest filtering.
CHECKER = [(40, 70, 160), (250, 200, 70)]
# The demo's canvas label: 512 x 128 pixels, centred, its top edge 64 pixels
# below the top of the screen.
LABEL_WIDTH, LABEL_HEIGHT, LABEL_TOP = 512, 128, 64
# The demo's skeleton: body and head regions in flat colours, its root at
# 15 % of the width and 6 % of the height from the bottom left, swaying
# within this box (fractions of the screen, from the top left).
SKELETON_BODY, SKELETON_HEAD = (200, 50, 60), (70, 190, 90)
SKELETON_BOX = (0.0, 0.65, 0.4, 1.0)
# The demo's armature: its plain and its weighted meshes in two flat colours
# (the slots its walk tints change colour and are not looked for), its root
# at 72 % of the width and 12 % of the height from the bottom left, walking
# within this box.
ARMATURE_MESH, ARMATURE_WEIGHTED = (150, 90, 210), (40, 200, 210)
ARMATURE_BOX = (0.5, 0.7, 1.0, 1.0)
# The limbs, in pixels from the top left: the colour, the limb's base, its
# length along the IK's direction covered whatever the target's place, and
# its setup pose's reach to the right. Spine: the arm bone at (80, 100) of
# the skeleton (y up) at scale 0.8 from its root at (112.5, 80) from the
# bottom left; its region 150 long and 40 wide; the hand target 300 above
# and 40 to either side, so the arm turns within 7.6 degrees of straight up.
# DragonBones: the limb bone at (-50, -10) of the armature (y down) at scale
# 2.5 from its root at (540, 160) from the bottom left; its image 40 long and
# 10 wide; the grip 100 above and 10 to either side (5.7 degrees).
LIMBS = {
    "skeleton arm": ((60, 90, 230), (176, 1334 - 160), (24, 94), (40, 110)),
    "armature limb": ((250, 240, 40), (415, 1334 - 185), (12, 75), (25, 90)),
}


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


img = Image.open(sys.argv[1]).convert("RGBA")
width, height = int(sys.argv[2]), int(sys.argv[3])
assert img.size == (width, height), (img.size, (width, height))
px = img.load()
colours = img.getcolors(maxcolors=width * height)
assert all(c[3] == 255 for _, c in colours), "not opaque"

# The corners show only the cleared background, a dark non-black colour.
background = px[0, 0]
for x0, y0 in [(0, 0), (width - 8, 0), (0, height - 8), (width - 8, height - 8)]:
    for y in range(y0, y0 + 8):
        for x in range(x0, x0 + 8):
            assert px[x, y] == background, ("corner", (x, y), px[x, y], background)
assert background[:3] != (0, 0, 0), "black background"

# The middle lies inside the turning board whatever its angle: only the two
# texel colours, each on a fair share of the pixels.
box = 80
counts = [0, 0]
for y in range(height // 2 - box, height // 2 + box):
    for x in range(width // 2 - box, width // 2 + box):
        which = [i for i, c in enumerate(CHECKER) if near(px[x, y], c)]
        assert which, ("not a checkerboard colour", (x, y), px[x, y])
        counts[which[0]] += 1
total = (2 * box) ** 2
assert min(counts) > total // 5, ("one checkerboard colour is missing", counts)

# The sprites blend over the background: many shades beside it and the board.
background_share = sum(n for n, c in colours if c == background) / (width * height)
assert 0.4 < background_share < 0.95, ("background share", background_share)
shades = [c for _, c in colours if c != background and not any(near(c, k) for k in CHECKER)]
assert len(shades) > 200, ("too few blended shades", len(shades))
# The canvas label near the top edge: white text drawn through the canvas,
# opaque where the glyphs are solid, and nowhere else on the screen.
def is_label(c):
    return c[:3] == (255, 255, 255)
label_rows = range(LABEL_TOP, LABEL_TOP + LABEL_HEIGHT)
label_cols = range(width // 2 - LABEL_WIDTH // 2, width // 2 + LABEL_WIDTH // 2)
inside = sum(1 for y in label_rows for x in label_cols if is_label(px[x, y]))
assert inside > 2000, ("too little of the label", inside)
outside = sum(n for n, c in colours if is_label(c)) - inside
assert outside == 0, ("label white outside the label", outside)


def count_colours(box, wanted):
    """Pixels near each wanted colour inside box (fractions of the screen)."""
    x0, y0, x1, y1 = (int(f * d) for f, d in zip(box, (width, height, width, height)))
    found = [0] * len(wanted)
    for y in range(y0, y1):
        for x in range(x0, x1):
            for i, colour in enumerate(wanted):
                found[i] += near(px[x, y], colour)
    return found


# The skeleton: both region colours, drawn over whatever passes behind.
body, head = count_colours(SKELETON_BOX, (SKELETON_BODY, SKELETON_HEAD))
assert body > 5000 and head > 3000, ("the skeleton's region colours", body, head)
# The armature: both mesh colours, likewise.
mesh, weighted = count_colours(ARMATURE_BOX, (ARMATURE_MESH, ARMATURE_WEIGHTED))
assert mesh > 10000 and weighted > 1500, ("the armature's region colours", mesh, weighted)

# The limbs: the column above each base holds the limb's colour (IK turned
# it up), the row to the right of the base (its setup pose) none of it.
limbs = {}
for what, (colour, (bx, by), (up0, up1), (right0, right1)) in LIMBS.items():
    column = [px[x, by - d] for d in range(up0, up1) for x in (bx - 1, bx, bx + 1)]
    covered = sum(near(c, colour) for c in column)
    assert covered == len(column), (what + " not turned up by its IK constraint", covered, len(column))
    setup = sum(near(px[bx + d, y], colour) for d in range(right0, right1) for y in (by - 1, by, by + 1))
    assert setup == 0, (what + " still in its setup pose", setup)
    limbs[what] = covered
print("screenshot ok:", img.size, "background", background, "checkerboard", counts, "shades", len(shades),
      "skeleton", (body, head), "armature", (mesh, weighted), "limbs", limbs)
