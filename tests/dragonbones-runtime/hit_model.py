#!/usr/bin/env python3
"""Bounding-box hit tests of a DragonBones skeleton JSON, in float64, from
the rules of FORMAT.md ("Hit tests") and the file alone.

Usage: hit_model.py SKELETON.json ARMATURE MOVES QUERY...

MOVES: as setup_pose.py ("bone=degrees,..." turns bones by extra degrees;
may be empty). Each QUERY is one argument, in armature space:
  point X Y
  segment XA YA XB YB
Prints one line per query: the armature's answer (slot name or "-"), then
for each slot showing a bounding box, in slot order, NAME=VALUE (0/1 for a
point, the 0..4 result for a segment).
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from setup_pose import bone_globals, from_transform, mul  # noqa: E402

EPS = 1e-4


def invert(m):
    a, b, c, d, tx, ty = m
    det = a * d - b * c
    if det == 0 or not math.isfinite(det):
        return None
    return (d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det)


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def point_segment(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2))
    return math.hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy))


def orient(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def segments_distance(a, b, c, d):
    d1, d2, d3, d4 = orient(c, d, a), orient(c, d, b), orient(a, b, c), orient(a, b, d)
    if d1 * d2 < 0 and d3 * d4 < 0:
        return 0.0
    return min(point_segment(a, c, d), point_segment(b, c, d), point_segment(c, a, b), point_segment(d, a, b))


def edges(box):
    v = box["vertices"]
    pts = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
    return [(pts[i - 1], pts[i]) for i in range(len(pts))]


def contains(box, x, y):
    kind = box.get("subType", "rectangle")
    if kind == "rectangle":
        return abs(x) <= box["width"] / 2 + EPS and abs(y) <= box["height"] / 2 + EPS
    if kind == "ellipse":
        a, b = box["width"] / 2 + EPS, box["height"] / 2 + EPS
        return (x / a) ** 2 + (y / b) ** 2 <= 1
    inside = False
    for (x1, y1), (x2, y2) in edges(box):
        if point_segment((x, y), (x1, y1), (x2, y2)) <= EPS:
            return True
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def segment(box, a, b):
    ia, ib = contains(box, *a), contains(box, *b)
    if ia and ib:
        return 4
    if ia:
        return 2
    if ib:
        return 1
    kind = box.get("subType", "rectangle")
    if kind == "rectangle":
        hw, hh = box["width"] / 2 + EPS, box["height"] / 2 + EPS
        # Sample-free test: clip the segment's parameter range by each slab.
        t0, t1 = 0.0, 1.0
        for p0, dp, h in ((a[0], b[0] - a[0], hw), (a[1], b[1] - a[1], hh)):
            if dp == 0:
                if abs(p0) > h:
                    return 0
                continue
            lo, hi = sorted(((-h - p0) / dp, (h - p0) / dp))
            t0, t1 = max(t0, lo), min(t1, hi)
        return 3 if t0 <= t1 else 0
    if kind == "ellipse":
        sx, sy = box["width"] / 2 + EPS, box["height"] / 2 + EPS
        return 3 if point_segment((0, 0), (a[0] / sx, a[1] / sy), (b[0] / sx, b[1] / sy)) <= 1 else 0
    return 3 if any(segments_distance(a, b, c, d) <= EPS for c, d in edges(box)) else 0


def main():
    skeleton = json.load(open(sys.argv[1]))
    arm = {a["name"]: a for a in skeleton["armature"]}[sys.argv[2]]
    moves = {}
    if sys.argv[3]:
        for item in sys.argv[3].split(","):
            name, deg = item.split("=")
            moves[name] = float(deg)
    bones = bone_globals(arm, moves)
    skin = {s["name"]: s["display"] for s in arm.get("skin", [{}])[0].get("slot", [])}
    boxes = []  # (slot name, box, inverse of the slot's matrix)
    for slot in arm.get("slot", []):
        index = slot.get("displayIndex", 0)
        displays = skin.get(slot["name"], [])
        if 0 <= index < len(displays) and displays[index].get("type") == "boundingBox":
            disp = displays[index]
            matrix = mul(bones[slot["parent"]], from_transform(disp.get("transform")))
            boxes.append((slot["name"], disp, invert(matrix)))
    for query in sys.argv[4:]:
        fields = query.split()
        if not fields:
            continue
        values = [float(v) for v in fields[1:]]
        answers = []
        for name, box, inverse in boxes:
            if inverse is None:
                answers.append((name, 0))
            elif fields[0] == "point":
                answers.append((name, 1 if contains(box, *apply(inverse, *values)) else 0))
            else:
                answers.append((name, segment(box, apply(inverse, values[0], values[1]),
                                              apply(inverse, values[2], values[3]))))
        top = next((name for name, value in reversed(answers) if value != 0), "-")
        print(top, *("%s=%d" % item for item in answers))


if __name__ == "__main__":
    main()
