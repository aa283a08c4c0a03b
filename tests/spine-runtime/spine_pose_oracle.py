#!/usr/bin/env python3
"""Setup-pose oracle: world transforms of bones and world vertices of region
and mesh attachments, in float64, from a skeleton JSON and its atlas.

Usage: spine_pose_oracle.py SKELETON.json ATLAS

Prints one JSON object: "bones" maps a bone name to [a, b, worldX, c, d,
worldY]; "vertices" maps "skin/slot/attachment" to the world positions, and
"skin/slot/attachment+deform" to the positions with the test's deform (an
unweighted deform of setup + 0.25 (i + 1), a weighted one of 0.125 (i + 1)).
"""

import json
import math
import sys


def read_atlas(path):
    regions = {}
    pages = open(path).read().split("\n\n")
    for block in pages:
        lines = [l.strip() for l in block.strip().split("\n") if l.strip()]
        if not lines:
            continue
        keys = {}
        i = 1
        while i < len(lines) and ":" in lines[i]:
            k, v = lines[i].split(":", 1)
            keys[k.strip()] = v.strip()
            i += 1
        pw, ph = (int(x) for x in keys["size"].split(","))
        while i < len(lines):
            name = lines[i]
            i += 1
            r = {}
            while i < len(lines) and ":" in lines[i]:
                k, v = lines[i].split(":", 1)
                r[k.strip()] = v.strip()
                i += 1
            x, y = (int(t) for t in r["xy"].split(","))
            w, h = (int(t) for t in r["size"].split(","))
            ow, oh = (int(t) for t in r.get("orig", r["size"]).split(","))
            offx, offy = (int(t) for t in r.get("offset", "0,0").split(","))
            rotate = r.get("rotate", "false") == "true"
            sw, sh = (h, w) if rotate else (w, h)
            regions[name] = dict(w=w, h=h, ow=ow, oh=oh, offx=offx, offy=offy, rotate=rotate,
                                 u=x / pw, v=y / ph, u2=(x + sw) / pw, v2=(y + sh) / ph)
    return regions


def bone_world(bones):
    world = {}
    for b in bones:
        rot = b.get("rotation", 0.0)
        sx, sy = b.get("scaleX", 1.0), b.get("scaleY", 1.0)
        rx = math.radians(rot + b.get("shearX", 0.0))
        ry = math.radians(rot + 90 + b.get("shearY", 0.0))
        la, lb = math.cos(rx) * sx, math.cos(ry) * sy
        lc, ld = math.sin(rx) * sx, math.sin(ry) * sy
        x, y = b.get("x", 0.0), b.get("y", 0.0)
        if "parent" not in b:
            world[b["name"]] = [la, lb, x, lc, ld, y]
            continue
        pa, pb, px, pc, pd, py = world[b["parent"]]
        wx, wy = pa * x + pb * y + px, pc * x + pd * y + py
        if b.get("transform") == "onlyTranslation":
            world[b["name"]] = [la, lb, wx, lc, ld, wy]
        else:
            world[b["name"]] = [pa * la + pb * lc, pa * lb + pb * ld, wx, pc * la + pd * lc, pc * lb + pd * ld, wy]
    return world


def apply(m, x, y):
    a, b, wx, c, d, wy = m
    return [x * a + y * b + wx, x * c + y * d + wy]


def region_vertices(att, region, m):
    w, h = att.get("width", 32.0), att.get("height", 32.0)
    sx, sy = att.get("scaleX", 1.0), att.get("scaleY", 1.0)
    rsx, rsy = w / region["ow"] * sx, h / region["oh"] * sy
    left = -w / 2 * sx + region["offx"] * rsx
    bottom = -h / 2 * sy + region["offy"] * rsy
    right, top = left + region["w"] * rsx, bottom + region["h"] * rsy
    rad = math.radians(att.get("rotation", 0.0))
    cs, sn = math.cos(rad), math.sin(rad)
    out = []
    for lx, ly in ((left, bottom), (left, top), (right, top), (right, bottom)):
        ox = lx * cs - ly * sn + att.get("x", 0.0)
        oy = lx * sn + ly * cs + att.get("y", 0.0)
        out += apply(m, ox, oy)
    return out


def mesh_vertices(mesh, slot_bone, world, bone_names, deform):
    n = len(mesh["uvs"]) // 2
    verts = mesh["vertices"]
    out = []
    if len(verts) == 2 * n:
        for i in range(n):
            x, y = verts[2 * i], verts[2 * i + 1]
            if deform:
                x, y = x + 0.25 * (2 * i + 1), y + 0.25 * (2 * i + 2)
            out += apply(world[slot_bone], x, y)
        return out
    at, entry = 0, 0
    for _ in range(n):
        k = verts[at]
        at += 1
        wx = wy = 0.0
        for _ in range(k):
            bone, x, y, weight = verts[at:at + 4]
            at += 4
            if deform:
                x, y = x + 0.125 * (2 * entry + 1), y + 0.125 * (2 * entry + 2)
            entry += 1
            px, py = apply(world[bone_names[bone]], x, y)
            wx += px * weight
            wy += py * weight
        out += [wx, wy]
    return out


def main():
    skeleton = json.load(open(sys.argv[1]))
    regions = read_atlas(sys.argv[2])
    world = bone_world(skeleton["bones"])
    bone_names = [b["name"] for b in skeleton["bones"]]
    slot_bone = {s["name"]: s["bone"] for s in skeleton["slots"]}
    vertices = {}
    for skin_name, skin in skeleton["skins"].items():
        for slot, attachments in skin.items():
            for name, att in attachments.items():
                key = "%s/%s/%s" % (skin_name, slot, name)
                kind = att.get("type", "region")
                if kind == "region":
                    vertices[key] = region_vertices(att, regions[att.get("path", name)], world[slot_bone[slot]])
                elif kind in ("mesh", "linkedmesh"):
                    mesh = att
                    if kind == "linkedmesh":
                        mesh = skeleton["skins"][att.get("skin", "default")][slot][att["parent"]]
                    for deform in (False, True):
                        vertices[key + ("+deform" if deform else "")] = mesh_vertices(
                            mesh, slot_bone[slot], world, bone_names, deform)
    print(json.dumps({"bones": world, "vertices": vertices}))


if __name__ == "__main__":
    main()
