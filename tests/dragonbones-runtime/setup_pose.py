#!/usr/bin/env python3
"""Setup pose of a DragonBones skeleton JSON, in float64, from the file alone.

Usage: setup_pose.py SKELETON.json ATLAS.json ARMATURE [moves [playback]]

moves: "bone=degrees,..." turns bones by extra degrees (offset rotation).
playback: a playback_model.py script (e.g. "play:walk;adv:0.2"); the top
armature is drawn in the pose, display indices, deform offsets, colours
and draw order that model gives after it.

Prints one line per record:
  bone ARM NAME a b c d tx ty          global matrix in armature space (y down)
  slot ARM NAME a b c d tx ty          global matrix (bone x display transform)
  world PATH a b c d tx ty             slot to root display, y up (column-major 2D)
  vertex PATH i x y u v                a vertex in root display space, y up
  draw PATH BLEND INDICES r g b a      a drawn slot, in draw order: blend
                                       normal/add/multiply/screen, index
                                       count and vertex colour bytes
  segment BLEND INDICES                a run of draws sharing one blend
PATH is the slot name, prefixed by "parent/" for slots of child armatures.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import playback_model  # noqa: E402

BLENDS = {1: "add", "add": "add", 10: "multiply", "multiply": "multiply", 12: "screen", "screen": "screen"}


def mul(p, q):
    a1, b1, c1, d1, x1, y1 = p
    a2, b2, c2, d2, x2, y2 = q
    return (a1 * a2 + c1 * b2, b1 * a2 + d1 * b2, a1 * c2 + c1 * d2, b1 * c2 + d1 * d2,
            a1 * x2 + c1 * y2 + x1, b1 * x2 + d1 * y2 + y1)


def from_transform(t, extra_deg=0.0):
    t = t or {}
    rot = math.radians(t.get("skY", 0.0) + extra_deg)
    skew = math.radians(t.get("skX", 0.0)) - math.radians(t.get("skY", 0.0))
    sx, sy = t.get("scX", 1.0), t.get("scY", 1.0)
    return (math.cos(rot) * sx, math.sin(rot) * sx, -math.sin(rot + skew) * sy, math.cos(rot + skew) * sy,
            t.get("x", 0.0), t.get("y", 0.0))


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


def bone_globals(arm, moves):
    out = {}
    for b in arm["bone"]:
        t = b.get("transform", {})
        local = from_transform(t, moves.get(b["name"], 0.0))
        parent = b.get("parent")
        if parent is None:
            out[b["name"]] = local
            continue
        p = out[parent]
        it = b.get("inheritTranslation", True)
        ir = b.get("inheritRotation", True)
        isc = b.get("inheritScale", True)
        irf = b.get("inheritReflection", True)
        if it and ir and isc:
            out[b["name"]] = mul(p, local)
            continue
        theta = math.atan2(p[1], p[0])
        c, s = math.cos(theta), math.sin(theta)
        # parent linear part = R(theta) x U, U upper triangular
        u = (c * p[0] + s * p[1], 0.0, c * p[2] + s * p[3], -s * p[2] + c * p[3], 0.0, 0.0)
        if not isc:
            det = p[0] * p[3] - p[1] * p[2]
            u = (1.0, 0.0, 0.0, -1.0 if (irf and det < 0) else 1.0, 0.0, 0.0)
        r = (c, s, -s, c, 0.0, 0.0) if ir else (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
        lin = mul(mul(r, u), local[:4] + (0.0, 0.0))
        x, y = t.get("x", 0.0), t.get("y", 0.0)
        pos = apply(p, x, y) if it else (x, y)
        out[b["name"]] = lin[:4] + pos
    return out


def main():
    skeleton = json.load(open(sys.argv[1]))
    atlas = json.load(open(sys.argv[2]))
    moves = {}
    if len(sys.argv) > 4 and sys.argv[4]:
        for item in sys.argv[4].split(","):
            name, deg = item.split("=")
            moves[name] = float(deg)
    regions = {r["name"]: r for r in atlas["SubTexture"]}
    W, H = float(atlas["width"]), float(atlas["height"])
    arms = {a["name"]: a for a in skeleton["armature"]}
    model = None
    if len(sys.argv) > 5 and sys.argv[5]:
        model = playback_model.Model(skeleton, sys.argv[3])
        playback_model.run(model, sys.argv[5])
    draws = []

    def emit_armature(name, prefix, parent_world):
        arm = arms[name]
        played = model if not prefix else None
        bones = played.bone_globals() if played else bone_globals(arm, moves if not prefix else {})
        for b in arm["bone"]:
            print("bone", name, b["name"], *("%.9g" % v for v in bones[b["name"]]))
        skin = {s["name"]: s["display"] for s in arm.get("skin", [{}])[0].get("slot", [])}
        slots = arm.get("slot", [])
        for slot in ([slots[i] for i in played.order] if played else slots):
            index = played.display[slot["name"]] if played else slot.get("displayIndex", 0)
            displays = skin.get(slot["name"], [])
            if index < 0 or index >= len(displays):
                continue
            disp = displays[index]
            kind = disp.get("type", "image")
            if kind == "boundingBox":
                continue
            bone = bones[slot["parent"]]
            weighted = kind == "mesh" and "weights" in disp
            g = mul(bone, from_transform(disp.get("transform")))
            print("slot", name, slot["name"], *("%.9g" % v for v in g))
            region = regions.get(disp.get("path", disp["name"])) if kind != "armature" else None
            px = py = 0.0
            if kind == "image":
                rw, rh = region["width"], region["height"]
                w, h = (rh, rw) if region.get("rotated") else (rw, rh)
                fx, fy, fw, fh = (region.get("frameX", 0), region.get("frameY", 0), region.get("frameWidth", w),
                                  region.get("frameHeight", h))
                pivot = disp.get("pivot", {})
                px = fx + pivot.get("x", 0.5) * fw
                py = h - (fy + pivot.get("y", 0.5) * fh)
            a, b, c, d, tx, ty = g
            if weighted:
                local = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
            elif kind == "armature":
                local = (a, -b, -c, d, tx, -ty)
            else:
                local = (a, -b, -c, d, tx - (a * px - c * py), -(ty - (b * px - d * py)))
            world = mul(parent_world, local) if parent_world else local
            path = prefix + slot["name"]
            print("world", path, *("%.9g" % v for v in world))
            if kind == "armature":
                emit_armature(disp.get("path", disp["name"]), path + "/", world)
                continue
            rot = region.get("rotated", False)
            rx, ry, rw, rh = region["x"], region["y"], region["width"], region["height"]

            def uv(s, q):
                if rot:
                    s, q = 1 - q, s
                return (rx + s * rw) / W, (ry + q * rh) / H

            deform = (played.deform[slot["name"]] if played else []) or [0.0] * (2 * len(disp.get("vertices", [])))
            if played:
                m = played.color[slot["name"]]
                rgba = [int(m[1] * 255), int(m[2] * 255), int(m[3] * 255), int(m[0] * 255)]
            else:
                c = slot.get("color", {})
                rgba = [int(min(1.0, max(0.0, c.get(k, 100) / 100.0)) * 255) for k in ("rM", "gM", "bM", "aM")]
            indices = 6 if kind == "image" else len(disp["triangles"])
            draws.append((path, BLENDS.get(slot.get("blendMode", 0), "normal"), indices, rgba))
            verts = []
            if kind == "image":
                w, h = (rh, rw) if rot else (rw, rh)
                for (x, y, s, q) in ((0, 0, 0, 1), (w, 0, 1, 1), (0, h, 0, 0), (w, h, 1, 0)):
                    verts.append((x, y) + uv(s, q))
            else:
                uvs = disp["uvs"]
                n = len(uvs) // 2
                vs = disp["vertices"]
                if weighted:
                    pairs = playback_model.weighted_pairs(disp, [b["name"] for b in arm["bone"]])
                    sums = [[0.0, 0.0] for _ in range(n)]
                    for p, (bone_name, lx, ly, wt, v, _) in enumerate(pairs):
                        x, y = apply(bones[bone_name], lx + deform[2 * p], ly + deform[2 * p + 1])
                        sums[v][0] += wt * x
                        sums[v][1] += wt * y
                    for i in range(n):
                        verts.append((sums[i][0], -sums[i][1]) + uv(uvs[2 * i], uvs[2 * i + 1]))
                else:
                    for i in range(n):
                        verts.append((vs[2 * i] + deform[2 * i], -(vs[2 * i + 1] + deform[2 * i + 1])) +
                                     uv(uvs[2 * i], uvs[2 * i + 1]))
            for i, (x, y, u, v) in enumerate(verts):
                wx, wy = apply(world, x, y)
                print("vertex", path, i, "%.9g %.9g %.9g %.9g" % (wx, wy, u, v))

    emit_armature(sys.argv[3], "", None)
    segments = []
    for path, blend, indices, rgba in draws:
        print("draw", path, blend, indices, *rgba)
        if segments and segments[-1][0] == blend:
            segments[-1][1] += indices
        else:
            segments.append([blend, indices])
    for blend, indices in segments:
        print("segment", blend, indices)


if __name__ == "__main__":
    main()
