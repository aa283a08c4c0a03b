#!/usr/bin/env python3
"""Independent model of DragonBones poses, written from
engine/dragonbones-runtime/FORMAT.md and the fixtures' README alone
(float64, standard library only).

It reads a skeleton in the 5.x JSON layout, the 4.5 JSON layout or the
"DBDT" binary container, builds its first armature with the default skin,
plays the calls of tests/data/dragonbones/tool/scenarios.json (animation
states with layers, weights, fades, time scales, loop ends; bone blending,
slot, deform, draw order and IK control) and records the pose after each
step: bones' global matrices (every inherit mode, flips, IK chains), slots'
display index, colour and mesh vertices in armature space, draw order, IK
values in force. Running it writes the expected poses:

    python3 tests/dragonbones/tool_model.py > tests/dragonbones/tool_expected.json

and checks on stderr that every file of one scenario gives the same poses.
The points FORMAT.md leaves open, as read here, are in
tests/dragonbones/README.md.
"""

import json
import math
import os
import struct
import sys

DEG = math.pi / 180.0
CURVE_STEPS = 20
TOLERANCE = 1e-9


# ---------------------------------------------------------------- maths

def wrap_pi(r):
    return r - 2.0 * math.pi * math.floor((r + math.pi) / (2.0 * math.pi))


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def mat_mul(m, n):
    """m × n: n applies first."""
    a, b, c, d, tx, ty = m
    na, nb, nc, nd, ntx, nty = n
    return (a * na + c * nb, b * na + d * nb,
            a * nc + c * nd, b * nc + d * nd,
            a * ntx + c * nty + tx, b * ntx + d * nty + ty)


def mat_apply(m, x, y):
    return (m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])


def mat_invert(m):
    a, b, c, d, tx, ty = m
    det = a * d - b * c
    if det == 0.0 or not math.isfinite(det):
        return None
    return (d / det, -b / det, -c / det, a / det,
            (c * ty - d * tx) / det, (b * tx - a * ty) / det)


def rot(theta):
    return (math.cos(theta), math.sin(theta), -math.sin(theta), math.cos(theta), 0.0, 0.0)


IDENTITY = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)


def transform_matrix(t):
    """t = (x, y, skX, skY, scX, scY), angles in radians."""
    x, y, skx, sky, scx, scy = t
    return (math.cos(sky) * scx, math.sin(sky) * scx,
            -math.sin(skx) * scy, math.cos(skx) * scy, x, y)


def read_transform(obj):
    obj = obj or {}
    return (float(obj.get("x", 0.0)), float(obj.get("y", 0.0)),
            float(obj.get("skX", 0.0)) * DEG, float(obj.get("skY", 0.0)) * DEG,
            float(obj.get("scX", 1.0)), float(obj.get("scY", 1.0)))


def read_color(obj):
    """[aM, rM, gM, bM] in 0..1 then [aO, rO, gO, bO]."""
    obj = obj or {}
    return ([obj.get(k, 100) / 100.0 for k in ("aM", "rM", "gM", "bM")] +
            [float(obj.get(k, 0)) for k in ("aO", "rO", "gO", "bO")])


def bezier(points, s):
    """Point of the Bézier curve through `points` at s (Bernstein form)."""
    n = len(points) - 1
    x = y = 0.0
    for i, (px, py) in enumerate(points):
        w = math.comb(n, i) * (s ** i) * ((1.0 - s) ** (n - i))
        x += w * px
        y += w * py
    return x, y


def ease(tween, r):
    kind, arg = tween
    if kind == "ease":
        return r + arg * r * (1.0 - r)
    points = [(0.0, 0.0)] + [(arg[i], arg[i + 1]) for i in range(0, len(arg), 2)] + [(1.0, 1.0)]
    lo, hi = 0.0, 1.0
    for _ in range(CURVE_STEPS):
        mid = (lo + hi) / 2.0
        if bezier(points, mid)[0] < r:
            lo = mid
        else:
            hi = mid
    return bezier(points, (lo + hi) / 2.0)[1]


# ---------------------------------------------------------------- binary container

# (element format, size) of the seven arrays, in the header's `offset` order.
ARRAYS = [("h", 2), ("f", 4), ("h", 2), ("f", 4), ("h", 2), ("H", 2), ("h", 2)]
INT, FLOAT, FRAME_INT, FRAME_FLOAT, COLOUR = 0, 1, 2, 3, 6
COLOUR_KEYS = ("aM", "rM", "gM", "bM", "aO", "rO", "gO", "bO")


def read_dbbin(raw):
    """The skeleton JSON object of a "DBDT" container, its arrays read back
    into the keys they replaced."""
    if raw[:4] != b"DBDT" or raw[4:8] != b"\x00\x00\x00\x02":
        raise ValueError("not a DBDT version 2 container")
    h = struct.unpack_from("<I", raw, 8)[0]
    if h < 2 or h > 16 * 1024 * 1024 or 12 + h > len(raw):
        raise ValueError("header length %d" % h)
    top = json.loads(raw[12:12 + h].decode("utf-8"))
    if str(top.get("version", "")).startswith("4."):
        raise ValueError("a container holds the 5.x layout")
    base = 12 + h
    off = top.pop("offset")
    if len(off) != 14 or any((not isinstance(v, int)) or v < 0 for v in off):
        raise ValueError("offset")
    arrays = []
    end = 0
    for i, (fmt, size) in enumerate(ARRAYS):
        start, length = off[2 * i], off[2 * i + 1]
        if start < end or length % size or base + start + length > len(raw):
            raise ValueError("array %d out of place" % i)
        end = start + length
        values = list(struct.unpack_from("<%d%s" % (length // size, fmt), raw, base + start))
        if fmt == "f" and not all(math.isfinite(v) for v in values):
            raise ValueError("array %d holds a value that is not finite" % i)
        arrays.append(values)

    def span(array, rng):
        start, count = rng
        if start < 0 or count < 0 or start + count > len(arrays[array]):
            raise ValueError("range %r outside array %d" % (rng, array))
        return arrays[array][start:start + count]

    def colour(k):
        values = span(COLOUR, [k, 8])
        return dict(zip(COLOUR_KEYS, values))

    def frames_of(timeline_frames):
        for f in timeline_frames or []:
            if "curve" in f:
                f["curve"] = span(FRAME_FLOAT, f["curve"])

    for arm in top["armature"]:
        for slot in arm.get("slot", []):
            if "color" in slot:
                slot["color"] = colour(slot["color"])
        for skin in arm.get("skin", []):
            for ss in skin.get("slot", []):
                for disp in ss.get("display", []):
                    t = disp.get("type", "image")
                    if t == "mesh":
                        for key in ("vertices", "uvs", "weights", "bonePose", "slotPose"):
                            if key in disp:
                                disp[key] = span(FLOAT, disp[key])
                        disp["triangles"] = [v & 0xFFFF for v in span(INT, disp["triangles"])]
                    elif t == "boundingBox" and disp.get("subType") == "polygon":
                        disp["vertices"] = span(FLOAT, disp["vertices"])
        for anim in arm.get("animation", []):
            for bt in anim.get("bone", []):
                for key in ("translateFrame", "rotateFrame", "scaleFrame"):
                    frames_of(bt.get(key))
            for st in anim.get("slot", []):
                frames_of(st.get("displayFrame"))
                frames_of(st.get("colorFrame"))
                for f in st.get("colorFrame", []):
                    if "value" in f:
                        f["value"] = colour(f["value"])
            for ft in anim.get("ffd", []):
                frames_of(ft.get("frame"))
                for f in ft.get("frame", []):
                    if "vertices" in f:
                        f["vertices"] = span(FRAME_FLOAT, f["vertices"])
            for it in anim.get("ik", []):
                frames_of(it.get("frame"))
            if "zOrder" in anim:
                frames_of(anim["zOrder"].get("frame"))
                for f in anim["zOrder"].get("frame", []):
                    if "zOrder" in f:
                        f["zOrder"] = [int(v) for v in span(FRAME_INT, f["zOrder"])]
            frames_of(anim.get("frame"))
    return top


def round_float_arrays(top):
    """The 5.x JSON object with every value the binary container keeps in
    float32 rounded to float32: what its .dbbin must give back exactly."""
    f32 = lambda v: struct.unpack("<f", struct.pack("<f", v))[0]  # noqa: E731
    for arm in top["armature"]:
        for skin in arm.get("skin", []):
            for ss in skin.get("slot", []):
                for disp in ss.get("display", []):
                    if disp.get("type") == "mesh":
                        for key in ("vertices", "uvs", "weights", "bonePose", "slotPose"):
                            if key in disp:
                                disp[key] = [f32(v) for v in disp[key]]
        for anim in arm.get("animation", []):
            frames = []
            for bt in anim.get("bone", []):
                for key in ("translateFrame", "rotateFrame", "scaleFrame"):
                    frames += bt.get(key, [])
            for st in anim.get("slot", []):
                frames += st.get("displayFrame", []) + st.get("colorFrame", [])
            for ft in anim.get("ffd", []):
                frames += ft.get("frame", [])
                for f in ft.get("frame", []):
                    if "vertices" in f:
                        f["vertices"] = [f32(v) for v in f["vertices"]]
            for it in anim.get("ik", []):
                frames += it.get("frame", [])
            frames += anim.get("zOrder", {}).get("frame", []) + anim.get("frame", [])
            for f in frames:
                if "curve" in f:
                    f["curve"] = [f32(v) for v in f["curve"]]
    return top


# ---------------------------------------------------------------- data

ANIMATION_KEYS = {"name", "duration", "playTimes", "fadeInTime", "scale",
                  "bone", "slot", "ffd", "ik", "zOrder", "frame"}
TWEEN_KEYS = {"duration", "tweenEasing", "curve"}
FRAME_KEYS_5 = {
    "translateFrame": TWEEN_KEYS | {"x", "y"},
    "rotateFrame": TWEEN_KEYS | {"rotate", "skew", "clockwise"},
    "scaleFrame": TWEEN_KEYS | {"x", "y"},
    "displayFrame": {"duration", "value"},
    "colorFrame": TWEEN_KEYS | {"value"},
    "ffd": TWEEN_KEYS | {"offset", "vertices"},
    "ik": TWEEN_KEYS | {"weight", "bendPositive"},
    "zOrder": {"duration", "zOrder"},
    "action": {"duration", "events", "sound", "actions"},
}
FRAME_KEYS_45 = {
    "bone": TWEEN_KEYS | {"transform", "tweenRotate", "tweenScale"},
    "slot": TWEEN_KEYS | {"displayIndex", "color"},
    "ffd": FRAME_KEYS_5["ffd"],
    "ik": FRAME_KEYS_5["ik"],
    "action": {"duration", "event", "sound", "action", "bone", "data"},
}


def check_keys(obj, known, where):
    unknown = set(obj) - known
    if unknown:
        raise ValueError("%s: unknown key %s" % (where, sorted(unknown)[0]))


def read_tween(f):
    if isinstance(f.get("curve"), list):
        c = [float(v) for v in f["curve"]]
        if len(c) % 2:
            raise ValueError("curve with an odd count")
        return ("curve", c)
    e = f.get("tweenEasing")
    if isinstance(e, (int, float)) and not isinstance(e, bool):
        return ("ease", clamp(float(e), -1.0, 1.0))
    return None


class Frame:
    def __init__(self, start, duration, tween, values, extra=None):
        self.start = start
        self.duration = duration
        self.tween = tween
        self.values = values
        self.extra = extra


class Timeline:
    """Key frames of one kind; `angles` marks the values taken the short way."""

    def __init__(self, frames, angles=(), tweens=True):
        self.frames = frames
        self.angles = set(angles)
        self.tweens = tweens

    def key(self, p):
        k = 0
        for i, f in enumerate(self.frames):
            if f.start <= p:
                k = i
        return k

    def sample(self, p):
        """(values, key frame) at frame position p."""
        k = self.key(p)
        f = self.frames[k]
        if (not self.tweens or f.tween is None or k + 1 >= len(self.frames)
                or f.duration <= 0 or p >= f.start + f.duration):
            return list(f.values), f
        r = ease(f.tween, (p - f.start) / f.duration)
        nxt = self.frames[k + 1].values
        out = []
        for i, v in enumerate(f.values):
            diff = nxt[i] - v
            if i in self.angles:
                diff = wrap_pi(diff)
            out.append(v + r * diff)
        return out, f


def make_frames(raw, values_of, keys, where, extra_of=None):
    frames = []
    start = 0
    for f in raw:
        check_keys(f, keys, where)
        d = int(f.get("duration", 1))
        frames.append(Frame(start, d, read_tween(f), values_of(f), extra_of(f) if extra_of else None))
        start += d
    return frames


class Display:
    def __init__(self, obj):
        self.type = obj.get("type", "image")
        self.name = obj.get("name", "")
        self.matrix = transform_matrix(read_transform(obj.get("transform")))
        if self.type == "mesh":
            if "share" in obj:
                raise ValueError("mesh share")
            v = [float(x) for x in obj["vertices"]]
            self.n = len(v) // 2
            self.vertices = v
            self.weighted = "weights" in obj
            if self.weighted:
                w = obj["weights"]
                self.weights = []
                i = 0
                for _ in range(self.n):
                    m = int(w[i])
                    i += 1
                    pairs = []
                    for _ in range(m):
                        pairs.append((int(w[i]), float(w[i + 1])))
                        i += 2
                    self.weights.append(pairs)
                bp = obj["bonePose"]
                self.bone_pose = {}
                for j in range(0, len(bp), 7):
                    self.bone_pose[int(bp[j])] = tuple(float(x) for x in bp[j + 1:j + 7])
                self.slot_pose = tuple(float(x) for x in obj["slotPose"])
                # G_j is applied to B_j⁻¹ × S, fixed at load.
                self.bind = {}
                for j, bm in self.bone_pose.items():
                    inv = mat_invert(bm)
                    if inv is None:
                        raise ValueError("bonePose of bone %d cannot be inverted" % j)
                    self.bind[j] = mat_mul(inv, self.slot_pose)


class IKData:
    def __init__(self, obj, bone_index):
        if obj.get("type", "ik") != "ik":
            raise ValueError("constraint type %s" % obj["type"])
        self.name = obj["name"]
        self.bone = bone_index[obj["bone"]]
        self.target = bone_index[obj["target"]]
        self.bend = bool(obj.get("bendPositive", True))
        self.chain = int(obj.get("chain", 0))
        if self.chain > 1:
            raise ValueError("chain %d" % self.chain)
        self.weight = float(obj.get("weight", 1.0))


class Animation:
    def __init__(self, obj, arm, v45):
        check_keys(obj, ANIMATION_KEYS, "animation")
        self.name = obj["name"]
        self.frames = int(obj.get("duration", 0))
        self.play_times = int(obj.get("playTimes", 1))
        self.fade_in_time = float(obj.get("fadeInTime", 0.0))
        self.scale = float(obj.get("scale", 1.0))
        self.bones = {}      # bone index → {"translate"|"rotate"|"scale": Timeline}
        self.slots = {}      # slot name → {"display"|"color": Timeline}
        self.deform = {}     # (skin, slot, mesh name) → Timeline
        self.ik = {}         # constraint name → Timeline
        self.zorder = None
        for bt in obj.get("bone", []):
            self._timeline_keys(bt)
            b = arm.bone_index[bt["name"]]
            tl = self.bones.setdefault(b, {})
            if v45:
                raw = bt.get("frame", [])
                for f in raw:
                    if f.get("tweenRotate", 0) != 0:
                        raise ValueError("tweenRotate")
                    if f.get("tweenScale", True) is not True:
                        raise ValueError("tweenScale")
                keys = FRAME_KEYS_45["bone"]

                def tr(f):
                    x, y, skx, sky, scx, scy = read_transform(f.get("transform"))
                    return x, y, skx, sky, scx, scy
                tl["translate"] = Timeline(make_frames(raw, lambda f: list(tr(f)[0:2]), keys, "bone frame"))
                tl["rotate"] = Timeline(make_frames(raw, lambda f: [tr(f)[3], tr(f)[2] - tr(f)[3]], keys,
                                                    "bone frame"), angles=(0, 1))
                tl["scale"] = Timeline(make_frames(raw, lambda f: list(tr(f)[4:6]), keys, "bone frame"))
            else:
                if "translateFrame" in bt:
                    tl["translate"] = Timeline(make_frames(
                        bt["translateFrame"], lambda f: [float(f.get("x", 0.0)), float(f.get("y", 0.0))],
                        FRAME_KEYS_5["translateFrame"], "translateFrame"))
                if "rotateFrame" in bt:
                    for f in bt["rotateFrame"]:
                        if f.get("clockwise", 0) != 0:
                            raise ValueError("clockwise")
                    tl["rotate"] = Timeline(make_frames(
                        bt["rotateFrame"],
                        lambda f: [float(f.get("rotate", 0.0)) * DEG, float(f.get("skew", 0.0)) * DEG],
                        FRAME_KEYS_5["rotateFrame"], "rotateFrame"), angles=(0, 1))
                if "scaleFrame" in bt:
                    tl["scale"] = Timeline(make_frames(
                        bt["scaleFrame"], lambda f: [float(f.get("x", 1.0)), float(f.get("y", 1.0))],
                        FRAME_KEYS_5["scaleFrame"], "scaleFrame"))
        for st in obj.get("slot", []):
            self._timeline_keys(st)
            tl = self.slots.setdefault(st["name"], {})
            if v45:
                raw = st.get("frame", [])
                keys = FRAME_KEYS_45["slot"]
                tl["display"] = Timeline(make_frames(raw, lambda f: [int(f.get("displayIndex", 0))], keys,
                                                     "slot frame"), tweens=False)
                tl["color"] = Timeline(make_frames(raw, lambda f: read_color(f.get("color")), keys, "slot frame"))
            else:
                if "displayFrame" in st:
                    tl["display"] = Timeline(make_frames(
                        st["displayFrame"], lambda f: [int(f.get("value", 0))],
                        FRAME_KEYS_5["displayFrame"], "displayFrame"), tweens=False)
                if "colorFrame" in st:
                    tl["color"] = Timeline(make_frames(
                        st["colorFrame"], lambda f: read_color(f.get("value")),
                        FRAME_KEYS_5["colorFrame"], "colorFrame"))
        for ft in obj.get("ffd", []):
            self._timeline_keys(ft)
            skin = ft.get("skin", "default") or "default"
            disp = None
            for d in arm.skins.get(skin, {}).get(ft["slot"], []):
                if d.type == "mesh" and d.name == ft["name"]:
                    disp = d
            if disp is None:
                raise ValueError("deform timeline of an unknown mesh %s" % ft["name"])

            def offsets(f, n=disp.n):
                o = [0.0] * (2 * n)
                start = int(f.get("offset", 0))
                for i, v in enumerate(f.get("vertices", [])):
                    o[start + i] = float(v)
                return o
            self.deform[(skin, ft["slot"], ft["name"])] = Timeline(
                make_frames(ft["frame"], offsets, FRAME_KEYS_5["ffd"], "ffd frame"))
        for it in obj.get("ik", []):
            self._timeline_keys(it)
            self.ik[it["name"]] = Timeline(make_frames(
                it["frame"], lambda f: [float(f.get("weight", 1.0))], FRAME_KEYS_5["ik"], "ik frame",
                extra_of=lambda f: bool(f.get("bendPositive", True))))
        if "zOrder" in obj:
            if v45:
                raise ValueError("zOrder timeline in the 4.5 layout")
            self._timeline_keys(obj["zOrder"])
            self.zorder = Timeline(make_frames(
                obj["zOrder"].get("frame", []), lambda f: [], FRAME_KEYS_5["zOrder"], "zOrder frame",
                extra_of=lambda f: [int(v) for v in f.get("zOrder", [])]), tweens=False)
        for f in obj.get("frame", []):
            check_keys(f, FRAME_KEYS_45["action"] if v45 else FRAME_KEYS_5["action"], "action frame")

    @staticmethod
    def _timeline_keys(t):
        if t.get("scale", 1) != 1:
            raise ValueError("timeline scale")
        if t.get("offset", 0) != 0:
            raise ValueError("timeline offset")
        check_keys(t, {"name", "translateFrame", "rotateFrame", "scaleFrame", "displayFrame",
                       "colorFrame", "frame", "slot", "skin", "scale", "offset"}, "timeline")


class ArmatureData:
    def __init__(self, obj, file_rate, v45):
        self.name = obj["name"]
        self.frame_rate = int(obj.get("frameRate", 0)) or file_rate
        self.bones = []
        self.bone_index = {}
        for b in obj["bone"]:
            parent = self.bone_index[b["parent"]] if "parent" in b else -1
            self.bone_index[b["name"]] = len(self.bones)
            self.bones.append({
                "name": b["name"], "parent": parent, "length": float(b.get("length", 0.0)),
                "transform": read_transform(b.get("transform")),
                "inheritTranslation": bool(b.get("inheritTranslation", True)),
                "inheritRotation": bool(b.get("inheritRotation", True)),
                "inheritScale": bool(b.get("inheritScale", True)),
                "inheritReflection": bool(b.get("inheritReflection", True)),
            })
        slots = []
        for i, s in enumerate(obj.get("slot", [])):
            slots.append({"name": s["name"], "bone": self.bone_index[s["parent"]],
                          "displayIndex": int(s.get("displayIndex", 0)),
                          "color": read_color(s.get("color")),
                          "z": int(s.get("z", i)) if v45 else i, "list": i})
        slots.sort(key=lambda s: (s["z"], s["list"]))  # the setup order
        self.slots = slots
        self.slot_index = {s["name"]: i for i, s in enumerate(slots)}
        self.iks = [IKData(k, self.bone_index) for k in obj.get("ik", [])]
        self.skins = {}
        self.default_skin = None
        for skin in obj.get("skin", []):
            name = skin.get("name", "default") or "default"
            self.skins[name] = {ss["name"]: [Display(d) for d in ss.get("display", [])]
                                for ss in skin.get("slot", [])}
            if self.default_skin is None:
                self.default_skin = name
        self.animations = {a["name"]: Animation(a, self, v45) for a in obj.get("animation", [])}


class SkeletonData:
    def __init__(self, top):
        version = top["version"]
        major_minor = ".".join(version.split(".")[:2])
        if major_minor not in ("4.5", "5.0", "5.1", "5.2", "5.3", "5.4", "5.5", "5.6"):
            raise ValueError("version %s" % version)
        if top.get("isGlobal", 0) != 0:
            raise ValueError("isGlobal")
        v45 = major_minor == "4.5"
        self.frame_rate = int(top.get("frameRate", 24))
        self.armatures = [ArmatureData(a, self.frame_rate, v45) for a in top["armature"]]


def load(path, float32=False):
    with open(path, "rb") as f:
        raw = f.read()
    if path.endswith(".dbbin"):
        top = read_dbbin(raw)
    else:
        top = json.loads(raw.decode("utf-8"))
        if float32:
            top = round_float_arrays(top)
    return SkeletonData(top)


# ---------------------------------------------------------------- playback

class State:
    def __init__(self, anim, frame_rate, play_times, fade_time, layer, group):
        self.anim = anim
        self.name = anim.name
        self.frame_rate = frame_rate
        self.play_times = play_times
        self.layer = layer
        self.group = group
        self.weight = 1.0
        self.time_scale = 1.0
        self.additive = False
        self.display_control = True
        self.mask = None          # set of bone indices, None: every bone
        self.stopped = False
        self.plays = 0            # whole plays done
        self.rem = 0.0            # time within the current play
        self.completed = False
        self.fade_time = fade_time
        self.fade_elapsed = 0.0
        self.progress = 0.0
        self.fading_out = False
        self.fade_out_from = 0.0
        self.fade_out_time = 0.0
        self.fade_out_elapsed = 0.0
        self.paused_by_fade = False

    @property
    def duration(self):
        return self.anim.frames / self.frame_rate

    def set_time(self, t):
        self.plays = 0
        self.rem = t
        self.completed = False
        self._normalise()

    def _normalise(self):
        dur = self.duration
        if dur <= 0.0:
            self.rem = 0.0
            if self.play_times > 0:
                self.plays, self.completed = self.play_times, True
            return
        if self.rem >= dur:
            r = math.fmod(self.rem, dur)
            self.plays += int(round((self.rem - r) / dur))
            self.rem = r
        if self.play_times > 0 and self.plays >= self.play_times:
            self.plays = self.play_times
            self.rem = 0.0
            self.completed = True

    @property
    def current_time(self):
        return self.duration if self.completed else self.rem

    @property
    def position(self):
        return self.current_time * self.frame_rate

    def effective_weight(self):
        return self.weight * self.progress

    def fade_out(self, time, pause):
        if self.fading_out:
            left = self.fade_out_time - self.fade_out_elapsed
            if time >= left:
                return
        self.fading_out = True
        self.fade_out_from = self.progress
        self.fade_out_time = time
        self.fade_out_elapsed = 0.0
        self.paused_by_fade = self.paused_by_fade or pause

    def advance(self, dt):
        """dt: the passed time × the animation's time scale."""
        if self.fading_out:
            self.fade_out_elapsed += dt
            if self.fade_out_time <= 0.0 or self.fade_out_elapsed >= self.fade_out_time:
                self.progress = 0.0
            else:
                self.progress = self.fade_out_from * (1.0 - self.fade_out_elapsed / self.fade_out_time)
        elif self.progress < 1.0:
            self.fade_elapsed += dt
            if self.fade_time <= 0.0 or self.fade_elapsed >= self.fade_time:
                self.progress = 1.0
            else:
                self.progress = self.fade_elapsed / self.fade_time
        if self.stopped or self.completed or (self.fading_out and self.paused_by_fade):
            return
        self.rem += dt * self.time_scale * self.anim.scale
        self._normalise()

    def admits(self, bone):
        return self.mask is None or bone in self.mask


class Armature:
    def __init__(self, data, name=None):
        self.file = data
        self.data = data.armatures[0] if name is None else next(a for a in data.armatures if a.name == name)
        d = self.data
        self.skin = d.skins.get(d.default_skin, {}) if d.default_skin else {}
        self.locals = [b["transform"] for b in d.bones]
        self.world = [IDENTITY] * len(d.bones)
        self.flip_x = self.flip_y = False
        self.display_index = [s["displayIndex"] for s in d.slots]
        self.color = [list(s["color"]) for s in d.slots]
        self.deform = [None] * len(d.slots)       # offsets (2n) of the mesh shown, or None
        self.draw_order = list(range(len(d.slots)))
        self.ik_values = [(k.weight, k.bend) for k in d.iks]
        self.states = []
        self.time_scale = 1.0
        self.last_state = None

    # animation calls -------------------------------------------------
    def fade_in(self, name, time=-1.0, play_times=-1, layer=0, group="", mode=3):
        anim = self.data.animations[name]
        if time is None or math.isnan(time) or time < 0.0:
            time = anim.fade_in_time
        if play_times < 0:
            play_times = anim.play_times
        if mode == 5:
            for s in self.states:
                if s.name == name and not s.fading_out:
                    self.last_state = s
                    return s
            mode = 4
        if mode not in (0, 1, 2, 3, 4):
            mode = 3
        for s in self.states:
            if ((mode == 1 and s.layer == layer) or (mode == 2 and s.group == group)
                    or (mode == 3 and s.layer == layer and s.group == group) or mode == 4):
                s.fade_out(time, True)
        st = State(anim, self.data.frame_rate, play_times, time, layer, group)
        self.states.append(st)
        self.last_state = st
        return st

    def play(self, name, play_times=-1):
        return self.fade_in(name, 0.0, play_times, 0, "", 4)

    def goto(self, name, seconds=None, frame=None, progress=None, stop=False, play_times=-1):
        st = self.play(name, play_times)
        if frame is not None:
            seconds = clamp(float(frame), 0.0, float(st.anim.frames)) / st.frame_rate
        elif progress is not None:
            seconds = clamp(float(progress), 0.0, 1.0) * st.duration
        st.set_time(max(0.0, float(seconds)))
        st.stopped = stop
        return st

    def stop(self, name=""):
        if name == "":
            for s in self.states:
                s.stopped = True
            return
        for s in reversed(self.states):
            if s.name == name:
                s.stopped = True
                return

    # advance ---------------------------------------------------------
    def advance(self, delta):
        delta = float(delta)
        if math.isnan(delta) or math.isinf(delta) or delta < 0.0:
            delta = 0.0
        dt = delta * self.time_scale
        for s in self.states:
            s.advance(dt)
        self.states = [s for s in self.states if not (s.fading_out and s.progress <= 0.0)]
        self.apply_animation()
        self.update_world()

    def ordered(self):
        """States in layer, then play order."""
        return sorted(self.states, key=lambda s: s.layer)

    def apply_animation(self):
        d = self.data
        samples = {}

        def sample(s, tl):
            key = (id(s), id(tl))
            if key not in samples:
                samples[key] = tl.sample(s.position)
            return samples[key]

        # bones: weighted sum, layer by layer from the highest
        layers = sorted({s.layer for s in self.states}, reverse=True)
        for bi, bone in enumerate(d.bones):
            acc = [0.0] * 6  # x, y, rotation, skew, scX - 1, scY - 1
            left = 1.0
            for layer in layers:
                sts = [s for s in self.ordered() if s.layer == layer and bi in s.anim.bones and s.admits(bi)]
                total = sum(s.effective_weight() for s in sts if not s.additive)
                share = left / total if total > left else 1.0
                for s in sts:
                    w = s.effective_weight() * (1.0 if s.additive else share)
                    tls = s.anim.bones[bi]
                    if "translate" in tls:
                        v, _ = sample(s, tls["translate"])
                        acc[0] += w * v[0]
                        acc[1] += w * v[1]
                    if "rotate" in tls:
                        v, _ = sample(s, tls["rotate"])
                        acc[2] += w * v[0]
                        acc[3] += w * v[1]
                    if "scale" in tls:
                        v, _ = sample(s, tls["scale"])
                        acc[4] += w * (v[0] - 1.0)
                        acc[5] += w * (v[1] - 1.0)
                left = max(0.0, left - total)
            x, y, skx, sky, scx, scy = bone["transform"]
            self.locals[bi] = (x + acc[0], y + acc[1], skx + acc[2] + acc[3], sky + acc[2],
                               scx * (1.0 + acc[4]), scy * (1.0 + acc[5]))

        ordered = self.ordered()
        controlling = [s for s in ordered if s.display_control and not s.fading_out]
        # slots: the last controlling state with a timeline of the kind
        for si, slot in enumerate(d.slots):
            for kind in ("display", "color"):
                chosen = None
                for s in controlling:
                    if s.admits(slot["bone"]) and kind in s.anim.slots.get(slot["name"], {}):
                        chosen = s
                if chosen is None:
                    continue
                v, _ = sample(chosen, chosen.anim.slots[slot["name"]][kind])
                if kind == "display":
                    self.display_index[si] = int(v[0])
                else:
                    self.color[si] = ([clamp(m, 0.0, 1.0) for m in v[:4]] +
                                      [float(math.floor(o + 0.5)) for o in v[4:]])
            # deform of the mesh shown after this advance's display index
            disp = self.shown(si)
            self.deform[si] = None
            if disp is not None and disp.type == "mesh":
                key = (d.default_skin, slot["name"], disp.name)
                chosen = None
                for s in controlling:
                    if s.admits(slot["bone"]) and key in s.anim.deform:
                        chosen = s
                if chosen is not None:
                    self.deform[si] = sample(chosen, chosen.anim.deform[key])[0]
        # draw order
        chosen = None
        for s in controlling:
            if s.anim.zorder is not None:
                chosen = s
        if chosen is not None:
            _, f = sample(chosen, chosen.anim.zorder)
            self.draw_order = z_order(len(d.slots), f.extra)
        # IK values: masks and displayControl do not apply
        for ki, k in enumerate(d.iks):
            chosen = None
            for s in ordered:
                if not s.fading_out and k.name in s.anim.ik:
                    chosen = s
            if chosen is None:
                self.ik_values[ki] = (k.weight, k.bend)
            else:
                v, f = sample(chosen, chosen.anim.ik[k.name])
                self.ik_values[ki] = (clamp(v[0], 0.0, 1.0), f.extra)

    def shown(self, si):
        slot = self.data.slots[si]
        displays = self.skin.get(slot["name"], [])
        i = self.display_index[si]
        if 0 <= i < len(displays):
            return displays[i]
        return None

    # pose ------------------------------------------------------------
    def bone_world(self, bi):
        bone = self.data.bones[bi]
        lm = transform_matrix(self.locals[bi])
        if bone["parent"] < 0:
            f = (-1.0 if self.flip_x else 1.0, 0.0, 0.0, -1.0 if self.flip_y else 1.0, 0.0, 0.0)
            return mat_mul(f, lm)
        p = self.world[bone["parent"]]
        it, ir, isc = bone["inheritTranslation"], bone["inheritRotation"], bone["inheritScale"]
        if it and ir and isc:
            return mat_mul(p, lm)
        theta = math.atan2(p[1], p[0])
        plin = (p[0], p[1], p[2], p[3], 0.0, 0.0)
        u = mat_mul(rot(-theta), plin)
        if not isc:
            if bone["inheritReflection"] and p[0] * p[3] - p[1] * p[2] < 0.0:
                u = (1.0, 0.0, 0.0, -1.0, 0.0, 0.0)
            else:
                u = IDENTITY
        lin = mat_mul(rot(theta) if ir else IDENTITY, mat_mul(u, (lm[0], lm[1], lm[2], lm[3], 0.0, 0.0)))
        x, y = self.locals[bi][0], self.locals[bi][1]
        px, py = mat_apply(p, x, y) if it else (x, y)
        return (lin[0], lin[1], lin[2], lin[3], px, py)

    def update_world(self):
        for bi in range(len(self.data.bones)):
            self.world[bi] = self.bone_world(bi)
        for ki, k in enumerate(self.data.iks):
            w, bend = self.ik_values[ki]
            if w == 0.0:
                continue
            moved = self.apply_ik(k, w, bend)
            for bi in range(len(self.data.bones)):
                if bi not in moved and self.descends(bi, moved):
                    self.world[bi] = self.bone_world(bi)

    def descends(self, bi, ancestors):
        p = self.data.bones[bi]["parent"]
        while p >= 0:
            if p in ancestors:
                return True
            p = self.data.bones[p]["parent"]
        return False

    def turn(self, bi, delta):
        a, b, c, d, tx, ty = self.world[bi]
        r = mat_mul(rot(delta), (a, b, c, d, 0.0, 0.0))
        self.world[bi] = (r[0], r[1], r[2], r[3], tx, ty)

    def aim(self, bi, tx, ty, w):
        m = self.world[bi]
        qx, qy = m[4], m[5]
        if tx == qx and ty == qy:
            return
        alpha = math.atan2(m[1], m[0])
        beta = math.atan2(ty - qy, tx - qx)
        self.turn(bi, w * wrap_pi(beta - alpha))

    def apply_ik(self, k, w, bend):
        b = k.bone
        t = self.world[k.target]
        tx, ty = t[4], t[5]
        if k.chain == 0:
            self.aim(b, tx, ty, w)
            return {b}
        p = self.data.bones[b]["parent"]
        pm, bm = self.world[p], self.world[b]
        px, py, qx, qy = pm[4], pm[5], bm[4], bm[5]
        l1 = math.hypot(qx - px, qy - py)
        l2 = self.data.bones[b]["length"] * math.hypot(bm[0], bm[1])
        dist = math.hypot(tx - px, ty - py)
        if l1 > 0.0 and dist > 0.0:
            cos_a = clamp((l1 * l1 + dist * dist - l2 * l2) / (2.0 * l1 * dist), -1.0, 1.0)
            a = math.acos(cos_a)
            phi = math.atan2(ty - py, tx - px)
            theta1 = phi - a if bend else phi + a
            alpha1 = math.atan2(qy - py, qx - px)
            self.turn(p, w * wrap_pi(theta1 - alpha1))
        self.world[b] = self.bone_world(b)
        self.aim(b, tx, ty, w)
        return {p, b}

    def mesh_vertices(self, si):
        disp = self.shown(si)
        if disp is None or disp.type != "mesh":
            return None
        o = self.deform[si] or [0.0] * (2 * disp.n)
        out = []
        if not disp.weighted:
            m = mat_mul(self.world[self.data.slots[si]["bone"]], disp.matrix)
            for i in range(disp.n):
                out.extend(mat_apply(m, disp.vertices[2 * i] + o[2 * i], disp.vertices[2 * i + 1] + o[2 * i + 1]))
            return out
        for i in range(disp.n):
            vx, vy = disp.vertices[2 * i] + o[2 * i], disp.vertices[2 * i + 1] + o[2 * i + 1]
            x = y = 0.0
            for j, w in disp.weights[i]:
                px, py = mat_apply(mat_mul(self.world[j], disp.bind[j]), vx, vy)
                x += w * px
                y += w * py
            out.extend((x, y))
        return out

    def record(self):
        d = self.data
        return {
            "bones": [{"name": b["name"], "matrix": list(self.world[i])} for i, b in enumerate(d.bones)],
            "slots": [{"name": s["name"], "displayIndex": self.display_index[i],
                       "colorMultiplier": self.color[i][:4], "colorOffset": self.color[i][4:],
                       "vertices": self.mesh_vertices(i)} for i, s in enumerate(d.slots)],
            "drawOrder": [d.slots[i]["name"] for i in self.draw_order],
            "ik": [{"name": k.name, "weight": self.ik_values[i][0], "bendPositive": self.ik_values[i][1]}
                   for i, k in enumerate(d.iks)],
            "states": [{"name": s.name, "currentTime": s.current_time, "currentPlayTimes": min(s.plays, 2 ** 31 - 1),
                        "fadeProgress": s.progress} for s in self.ordered()],
        }


def z_order(n, pairs):
    if not pairs:
        return list(range(n))
    order = [None] * n
    placed = set()
    for i in range(0, len(pairs) - 1, 2):
        slot, pos = pairs[i], pairs[i] + pairs[i + 1]
        if slot in placed or not (0 <= pos < n) or order[pos] is not None:
            continue
        order[pos] = slot
        placed.add(slot)
    rest = iter(i for i in range(n) if i not in placed)
    return [o if o is not None else next(rest) for o in order]


# ---------------------------------------------------------------- scenarios

def run_calls(arm, calls):
    steps = []
    for index, call in enumerate(calls):
        op = call[0]
        if op == "play":
            arm.play(call[1], int(call[2]) if len(call) > 2 else -1)
        elif op == "fadeIn":
            arm.fade_in(call[1], float(call[2]), int(call[3]), int(call[4]), call[5], int(call[6]))
        elif op == "gotoAndStopByFrame":
            arm.goto(call[1], frame=call[2], stop=True)
        elif op == "gotoAndPlayByFrame":
            arm.goto(call[1], frame=call[2])
        elif op == "gotoAndStopByTime":
            arm.goto(call[1], seconds=call[2], stop=True)
        elif op == "gotoAndPlayByTime":
            arm.goto(call[1], seconds=call[2])
        elif op == "stop":
            arm.stop(call[1] if len(call) > 1 else "")
        elif op == "timeScale":
            arm.time_scale = float(call[1])
        elif op == "stateTimeScale":
            arm.last_state.time_scale = float(call[1])
        elif op == "stateWeight":
            arm.last_state.weight = float(call[1])
        elif op == "flip":
            arm.flip_x, arm.flip_y = bool(call[1]), bool(call[2])
        elif op == "step":
            arm.advance(call[1])
            rec = arm.record()
            rec["call"] = index
            rec["delta"] = call[1]
            steps.append(rec)
        else:
            raise ValueError("unknown call %s" % op)
    return steps


def setup_pose(path, float32=False):
    arm = Armature(load(path, float32))
    arm.advance(0.0)
    return arm.record()


def run_scenario(folder, sc, path=None, float32=False):
    path = path or sc["files"][0]
    arm = Armature(load(os.path.join(folder, path), float32), sc["armature"])
    return run_calls(arm, sc["calls"])


def largest_difference(x, y, where=""):
    """(largest |x − y| over the numbers of two records, its place); a
    difference in a name, flag or shape counts as infinite."""
    if isinstance(x, bool) or isinstance(y, bool) or isinstance(x, str) or x is None or y is None:
        return (0.0, "") if x == y else (math.inf, where)
    if isinstance(x, (int, float)) and isinstance(y, (int, float)):
        return abs(x - y), where
    if isinstance(x, list) and isinstance(y, list):
        if len(x) != len(y):
            return math.inf, where
        return max([largest_difference(a, b, "%s[%d]" % (where, i)) for i, (a, b) in enumerate(zip(x, y))],
                   default=(0.0, ""), key=lambda r: r[0])
    if isinstance(x, dict) and isinstance(y, dict):
        if set(x) != set(y):
            return math.inf, where
        here = where + ("/" + x["name"] if "name" in x else "")
        return max([largest_difference(x[k], y[k], here + "." + k) for k in x],
                   default=(0.0, ""), key=lambda r: r[0])
    return math.inf, where


def compare(label, path, base, poses, base_poses, rounded_poses=None):
    """Problems (and notes) of `path`'s poses against those of `base`. A
    binary file must give base's poses with the values it keeps in float32
    rounded to float32; its distance from the float64 poses is only noted."""
    problems, notes = [], []
    diff, where = largest_difference(base_poses, poses)
    if rounded_poses is not None:
        rdiff, rwhere = largest_difference(rounded_poses, poses)
        if rdiff > TOLERANCE:
            problems.append("%s: %s differs from %s read in float32 by %g at %s" % (label, path, base, rdiff, rwhere))
        elif diff > TOLERANCE:
            notes.append("%s: %s gives %s's poses read in float32; from the float64 ones by up to %g (at %s)"
                         % (label, path, base, diff, where))
    elif diff > TOLERANCE:
        problems.append("%s: %s differs from %s by %g at %s" % (label, path, base, diff, where))
    return problems, notes


def check_files(folder, sc, first):
    """Every file of a scenario gives the poses of its first file."""
    problems, notes = [], []
    base = sc["files"][0]
    for path in sc["files"][1:]:
        rounded = run_scenario(folder, sc, base, float32=True) if path.endswith(".dbbin") else None
        p, n = compare(sc["name"], path, base, run_scenario(folder, sc, path), first, rounded)
        problems += p
        notes += n
    return problems, notes


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "..", "data", "dragonbones", "tool")
    with open(os.path.join(folder, "scenarios.json")) as f:
        scenarios = json.load(f)
    out = {"setup": {}, "scenarios": {}}
    for name in sorted(os.listdir(folder)):
        if name.endswith("_ske.json") or name.endswith("_ske.dbbin"):
            out["setup"][name] = setup_pose(os.path.join(folder, name))
    problems, notes = [], []
    for name in sorted(out["setup"]):
        base = name.split("_")[0] + "_55_ske.json"
        if name == base or base not in out["setup"]:
            continue
        rounded = setup_pose(os.path.join(folder, base), float32=True) if name.endswith(".dbbin") else None
        p, n = compare("setup", name, base, out["setup"][name], out["setup"][base], rounded)
        problems += p
        notes += n
    for sc in scenarios:
        steps = run_scenario(folder, sc)
        out["scenarios"][sc["name"]] = {"armature": sc["armature"], "files": sc["files"], "steps": steps}
        p, n = check_files(folder, sc, steps)
        problems += p
        notes += n
    json.dump(out, sys.stdout, indent=1)
    sys.stdout.write("\n")
    for n in notes:
        sys.stderr.write("tool_model: note: %s\n" % n)
    for p in problems:
        sys.stderr.write("tool_model: DIFFERENT: %s\n" % p)
    if problems:
        return 1
    sys.stderr.write("tool_model: every file of each scenario gives the same poses (within %g)\n" % TOLERANCE)
    return 0

if __name__ == "__main__":
    sys.exit(main())
