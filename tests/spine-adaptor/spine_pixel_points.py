#!/usr/bin/env python3
"""Pixel predictions for the mini skeleton drawn in its setup pose.

Usage: spine_pixel_points.py SKELETON.json ATLAS SCALE OFFSETX OFFSETY SIZE

The skeleton is read at SCALE and moved by the offsets, so its world
positions are clip coordinates of a SIZE x SIZE target. Every atlas region
is filled with a flat colour of its own (the rest of a page is black). For
each drawn attachment the script picks the pixel farthest inside it that
no other attachment comes near, and predicts its colour: the region's
colour times the vertex colour (attachment colour x slot colour, clamped),
blended over the background with the slot's blend mode.

Prints {"pages": {file: [width, height, [[x, y, w, h, rotate, [r, g, b]], ...]]},
"background": [r, g, b], "points": [[name, px, py, [r, g, b]], ...]}.
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "spine-runtime"))
from spine_pose_oracle import bone_world, mesh_vertices, read_atlas, region_vertices  # noqa: E402

BACKGROUND = (64, 128, 192)
PALETTE = [(230, 40, 40), (40, 200, 60), (250, 220, 30), (150, 60, 220), (20, 220, 220), (240, 130, 20),
           (120, 120, 120)]
MARGIN = 2.5  # pixels



def hex_colour(text):
    """RRGGBBAA, each byte / 255."""
    return [int(text[k:k + 2], 16) / 255.0 for k in range(0, 8, 2)]

def atlas_pages(path):
    pages, page = {}, None
    regions = read_atlas(path)
    lines = [l.strip() for l in open(path).read().split("\n")]
    order = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line and ":" not in line and (i == 0 or not lines[i - 1]):
            page = line
            size = [int(v) for v in lines[i + 1].split(":")[1].split(",")]
            pages[page] = [size[0], size[1], []]
        elif line and ":" not in line:
            order.append((page, line))
        i += 1
    colours = {}
    for k, (page, name) in enumerate(order):
        r = regions[name]
        colour = PALETTE[k % len(PALETTE)]
        colours[name] = colour
        w, h = pages[page][0], pages[page][1]
        x, y = round(r["u"] * w), round(r["v"] * h)
        pw, ph = round((r["u2"] - r["u"]) * w), round((r["v2"] - r["v"]) * h)
        pages[page][2].append([x, y, pw, ph, r["rotate"], list(colour)])
    return pages, colours, regions


def inside_triangle(p, a, b, c):
    def cross(o, u, v):
        return (u[0] - o[0]) * (v[1] - o[1]) - (u[1] - o[1]) * (v[0] - o[0])
    d1, d2, d3 = cross(a, b, p), cross(b, c, p), cross(c, a, p)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def segment_distance(p, a, b):
    ax, ay = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((p[0] - a[0]) * ax + (p[1] - a[1]) * ay) / (ax * ax + ay * ay or 1)))
    return math.hypot(p[0] - a[0] - t * ax, p[1] - a[1] - t * ay)


def main():
    skeleton = json.load(open(sys.argv[1]))
    scale, ox, oy, size = float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
    pages, colours, regions = atlas_pages(sys.argv[2])
    world = bone_world(skeleton["bones"])
    bone_names = [b["name"] for b in skeleton["bones"]]
    skin = skeleton["skins"]["default"]

    def to_pixels(xy):
        return [((x * scale + ox) + 1) / 2 * size for x in xy[0::2]], [((y * scale + oy) + 1) / 2 * size for y in xy[1::2]]

    shapes = []  # (name, triangles in pixels, expected colour function)
    for slot in skeleton["slots"]:
        name = slot.get("attachment")
        att = skin.get(slot["name"], {}).get(name) if name else None
        if att is None:
            continue
        kind = att.get("type", "region")
        if kind == "region":
            region = att.get("path", name)
            xs, ys = to_pixels(region_vertices(att, regions[region], world[slot["bone"]]))
            pts = list(zip(xs, ys))
            triangles = [(pts[0], pts[1], pts[2]), (pts[2], pts[3], pts[0])]
        elif kind == "mesh":
            region = att.get("path", name)
            xs, ys = to_pixels(mesh_vertices(att, slot["bone"], world, bone_names, False))
            pts = list(zip(xs, ys))
            t = att["triangles"]
            triangles = [(pts[t[i]], pts[t[i + 1]], pts[t[i + 2]]) for i in range(0, len(t), 3)]
        else:
            continue
        slot_colour = hex_colour(slot.get("color", "ffffffff"))
        att_colour = hex_colour(att.get("color", "ffffffff"))
        vertex = [int(att_colour[k] * (255.0 * slot_colour[k])) & 255 for k in range(4)]
        shapes.append((slot["name"], triangles, colours[region], vertex, slot.get("blend", "normal")))

    points = []
    for index, (name, triangles, colour, vertex, blend) in enumerate(shapes):
        best = None
        xs = [p[0] for t in triangles for p in t]
        ys = [p[1] for t in triangles for p in t]
        for py in range(max(0, int(min(ys))), min(size, int(max(ys)) + 1)):
            for px in range(max(0, int(min(xs))), min(size, int(max(xs)) + 1)):
                p = (px + 0.5, py + 0.5)
                if not any(inside_triangle(p, *t) for t in triangles):
                    continue
                # Away from every edge of its own triangles: a mesh may fold
                # over itself, and then each triangle over the pixel blends.
                clearance = min(segment_distance(p, t[i], t[(i + 1) % 3]) for t in triangles for i in range(3))
                layers = sum(1 for t in triangles if inside_triangle(p, *t))
                blocked = False
                for other, (_, others, _, _, _) in enumerate(shapes):
                    if other == index:
                        continue
                    if any(inside_triangle(p, *t) for t in others) or min(
                            segment_distance(p, t[i], t[(i + 1) % 3]) for t in others for i in range(3)) < MARGIN:
                        blocked = True
                        break
                if blocked or clearance < MARGIN:
                    continue
                if best is None or clearance > best[0]:
                    best = (clearance, px, py, layers)
        if best is None:
            continue
        f = [colour[k] / 255.0 * vertex[k] / 255.0 for k in range(3)]
        a = vertex[3] / 255.0
        out = [v / 255.0 for v in BACKGROUND]
        for _ in range(best[3]):
            bg = out
            if blend == "additive":
                out = [f[k] * a + bg[k] for k in range(3)]
            elif blend == "multiply":
                out = [f[k] * bg[k] + bg[k] * (1 - a) for k in range(3)]
            elif blend == "screen":
                out = [f[k] + bg[k] * (1 - f[k]) for k in range(3)]
            else:
                out = [f[k] * a + bg[k] * (1 - a) for k in range(3)]
            out = [min(1.0, v) for v in out]
        points.append([name, best[1], best[2], [v * 255 for v in out]])
    print(json.dumps({"pages": pages, "background": list(BACKGROUND), "points": points}))


if __name__ == "__main__":
    main()
