#!/usr/bin/env python3
"""Float64 model of DragonBones playback, written from the runtime's format
document (engine/dragonbones-runtime/FORMAT.md, "Playback") and the bone
rules of its README, without the runtime's code.

It reads a skeleton JSON file, runs a scenario (a list of operations: play,
fade in, goto, stop, state settings, advance, sample) and records at each
sample the bones' global matrices, each slot's display index, colour and
deform offsets, and the draw order.

    playback_model.py DATA_DIR          print every scenario with its samples
                                        as JSON (the comparison test reads it)

Open points of the document and the answers taken here are listed in
tests/dragonbones/README.md.
"""

import json
import math
import os
import sys

DEG = math.pi / 180.0
CURVE_STEPS = 20


# ---------------------------------------------------------------- data

def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def read_colour(c):
    c = c or {}
    mul = [clamp(c.get(k, 100) / 100.0, 0.0, 1.0) for k in ("aM", "rM", "gM", "bM")]
    off = [float(c.get(k, 0)) for k in ("aO", "rO", "gO", "bO")]
    return mul + off


IDENTITY_COLOUR = read_colour(None)


def read_tween(f):
    if "curve" in f:
        return ("curve", list(f["curve"]))
    if "tweenEasing" in f:
        return ("ease", clamp(float(f["tweenEasing"]), -1.0, 1.0))
    return ("none", None)


class Timeline:
    """Key frames with their start (frame position), duration, tween and values."""

    def __init__(self, frames, values_of, tweens=True):
        self.frames = []
        start = 0
        for f in frames:
            d = int(f.get("duration", 1))
            tween = read_tween(f) if tweens else ("none", None)
            self.frames.append((start, d, tween, values_of(f), f))
            start += d

    def key(self, p):
        """Index of the key frame in force at frame position p."""
        k = 0
        for i, fr in enumerate(self.frames):
            if fr[0] <= p:
                k = i
        return k

    def sample(self, p, angles=()):
        """Values at p; indices listed in angles take the short way."""
        i = self.key(p)
        start, d, tween, values, _ = self.frames[i]
        if tween[0] == "none" or i + 1 >= len(self.frames) or d <= 0 or not p < start + d:
            return list(values)
        r = ease(tween, (p - start) / d)
        nxt = self.frames[i + 1][3]
        out = []
        for j, (a, b) in enumerate(zip(values, nxt)):
            diff = b - a
            if j in angles:
                diff = short_way(diff)
            out.append(a + diff * r)
        return out


def short_way(diff):
    # into [-pi, pi)
    return diff - 2.0 * math.pi * math.floor((diff + math.pi) / (2.0 * math.pi))


def bezier(points, s):
    pts = list(points)
    while len(pts) > 1:
        pts = [(a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s) for a, b in zip(pts, pts[1:])]
    return pts[0]


def ease(tween, r):
    kind, arg = tween
    if kind == "ease":
        return r + arg * r * (1.0 - r)
    if kind == "curve":
        pts = [(0.0, 0.0)] + [(arg[i], arg[i + 1]) for i in range(0, len(arg), 2)] + [(1.0, 1.0)]
        lo, hi = 0.0, 1.0
        for _ in range(CURVE_STEPS):
            mid = (lo + hi) / 2.0
            if bezier(pts, mid)[0] < r:
                lo = mid
            else:
                hi = mid
        return bezier(pts, (lo + hi) / 2.0)[1]
    return r


class Bone:
    def __init__(self, b, index):
        self.name = b["name"]
        self.parent = b.get("parent")
        t = b.get("transform", {})
        self.x = float(t.get("x", 0))
        self.y = float(t.get("y", 0))
        skx = float(t.get("skX", 0)) * DEG
        sky = float(t.get("skY", 0)) * DEG
        self.rotation = sky
        self.skew = skx - sky
        self.scx = float(t.get("scX", 1))
        self.scy = float(t.get("scY", 1))
        self.inherit_translation = b.get("inheritTranslation", True)
        self.inherit_rotation = b.get("inheritRotation", True)
        self.inherit_scale = b.get("inheritScale", True)
        self.inherit_reflection = b.get("inheritReflection", True)
        self.index = index


class Display:
    def __init__(self, d):
        self.type = d.get("type", "image")
        self.name = d["name"]
        self.offset_count = 0
        # Weighted meshes (weights, bonePose, slotPose): the runtime keeps a
        # deform offset per (vertex, bone) pair in the bone's bind space, the
        # vertex's offset through the linear part of bonePose^-1 x slotPose.
        self.pair_maps = None
        if self.type == "mesh":
            self.offset_count = len(d["uvs"])
            if "weights" in d:
                s, bp, w = d["slotPose"], d["bonePose"], d["weights"]
                inverse = {}
                for g in range(0, len(bp), 7):
                    a, b, c, dd = bp[g + 1:g + 5]
                    det = a * dd - b * c
                    inverse[int(bp[g])] = (dd / det, -b / det, -c / det, a / det)
                self.pair_maps, i = [], 0
                for v in range(len(d["uvs"]) // 2):
                    n = int(w[i])
                    for k in range(n):
                        m = inverse[int(w[i + 1 + 2 * k])]
                        self.pair_maps.append((v, (m[0] * s[0] + m[2] * s[1], m[1] * s[0] + m[3] * s[1],
                                                   m[0] * s[2] + m[2] * s[3], m[1] * s[2] + m[3] * s[3])))
                    i += 1 + 2 * n


class Anim:
    def __init__(self, a, arm, frame_rate):
        self.name = a["name"]
        self.frames = int(a.get("duration", 0))
        self.play_times = int(a.get("playTimes", 1))
        self.fade_in_time = float(a.get("fadeInTime", 0))
        self.scale = float(a.get("scale", 1))
        self.duration = self.frames / frame_rate
        self.bone = {}
        for bt in a.get("bone", []):
            kinds = {}
            if "translateFrame" in bt:
                kinds["translate"] = Timeline(bt["translateFrame"],
                                              lambda f: [float(f.get("x", 0)), float(f.get("y", 0))])
            if "rotateFrame" in bt:
                kinds["rotate"] = Timeline(bt["rotateFrame"],
                                           lambda f: [float(f.get("rotate", 0)) * DEG,
                                                      float(f.get("skew", 0)) * DEG])
            if "scaleFrame" in bt:
                kinds["scale"] = Timeline(bt["scaleFrame"],
                                          lambda f: [float(f.get("x", 1)), float(f.get("y", 1))])
            self.bone[bt["name"]] = kinds
        self.slot = {}
        for st in a.get("slot", []):
            kinds = {}
            if "displayFrame" in st:
                kinds["display"] = Timeline(st["displayFrame"], lambda f: [int(f.get("value", 0))],
                                            tweens=False)
            if "colorFrame" in st:
                kinds["colour"] = Timeline(st["colorFrame"], lambda f: read_colour(f.get("value")))
            self.slot[st["name"]] = kinds
        self.ffd = {}
        for ft in a.get("ffd", []):
            skin = ft.get("skin", "default")
            mesh = arm.skins[skin][ft["slot"]]
            mesh = next(d for d in mesh if d.name == ft["name"])
            n = mesh.offset_count

            def offsets(f, n=n, maps=mesh.pair_maps):
                v = [0.0] * n
                o = int(f.get("offset", 0))
                for j, x in enumerate(f.get("vertices", [])):
                    v[o + j] = float(x)
                if maps is None:
                    return v
                out = []
                for vertex, m in maps:
                    ox, oy = v[2 * vertex], v[2 * vertex + 1]
                    out += [m[0] * ox + m[2] * oy, m[1] * ox + m[3] * oy]
                return out

            self.ffd[(skin, ft["slot"], ft["name"])] = Timeline(ft["frame"], offsets)
        self.zorder = None
        if "zOrder" in a:
            self.zorder = Timeline(a["zOrder"]["frame"], lambda f: list(f.get("zOrder", [])),
                                   tweens=False)
        self.actions = None
        if "frame" in a:
            self.actions = Timeline(a["frame"], lambda f: [], tweens=False)


class Armature:
    def __init__(self, data, name):
        file_rate = int(data.get("frameRate", 24))
        a = next(x for x in data["armature"] if x["name"] == name)
        self.frame_rate = int(a.get("frameRate", 0)) or file_rate
        self.bones = [Bone(b, i) for i, b in enumerate(a["bone"])]
        self.bone_by_name = {b.name: b for b in self.bones}
        self.slots = a.get("slot", [])
        self.skins = {}
        for i, s in enumerate(a.get("skin", [])):
            self.skins[s.get("name", "default")] = {
                sl["name"]: [Display(d) for d in sl.get("display", [])] for sl in s.get("slot", [])}
            if i == 0:
                self.default_skin = s.get("name", "default")
        self.anims = {x["name"]: Anim(x, self, self.frame_rate) for x in a.get("animation", [])}


# ---------------------------------------------------------------- playback

class State:
    serial = 0

    def __init__(self, anim, layer, group, play_times, fade_time):
        State.serial += 1
        self.order = State.serial
        self.anim = anim
        self.layer = layer
        self.group = group
        self.play_times = play_times
        self.weight = 1.0
        self.additive = False
        self.display_control = True
        self.mask = set()
        self.time = 0.0            # playhead, seconds over all plays
        self.started = False       # no running advance yet
        self.stopped = False
        self.paused = False        # by a fade-out
        self.progress = 0.0
        self.fading = "in"
        self.fade_time = fade_time
        self.fade_rate = 0.0       # progress lost per second while fading out

    def admits(self, bone):
        return not self.mask or bone in self.mask

    def current(self):
        """Current time within the play."""
        d = self.anim.duration
        if d <= 0:
            return 0.0
        n = self.play_times
        if n > 0 and self.time >= n * d:
            return d
        plays = math.floor(self.time / d)
        return self.time - plays * d

    def fade_out(self, time, pause):
        if time != time or time < 0:
            time = 0.0
        rate = math.inf if time <= 0 else self.progress / time
        if self.fading == "out":
            # the faster of the two fades
            rate = max(rate, self.fade_rate)
        self.fading = "out"
        self.fade_rate = rate
        if pause:
            self.paused = True


class Animation:
    def __init__(self, arm):
        self.arm = arm
        self.states = []
        self.pending = []      # play actions for the next advance
        self.time_scale = 1.0

    def ordered(self):
        return sorted(self.states, key=lambda s: (s.layer, s.order))

    def fade_in(self, name, time=-1.0, play_times=-1, layer=0, group="", mode=3):
        anim = self.arm.anims.get(name)
        if anim is None:
            return None
        if time != time or time < 0:
            time = anim.fade_in_time
        if play_times < 0:
            play_times = anim.play_times
        if mode == 5:
            for s in self.states:
                if s.anim is anim and s.fading != "out":
                    return s
            mode = 4
        if mode not in (0, 1, 2, 3, 4):
            mode = 3
        for s in self.states:
            sel = (mode == 4 or (mode == 1 and s.layer == layer)
                   or (mode == 2 and s.group == group)
                   or (mode == 3 and s.layer == layer and s.group == group))
            if sel:
                s.fade_out(time, True)
        st = State(anim, layer, group, play_times, time)
        self.states.append(st)
        return st

    def play(self, name, play_times=-1):
        return self.fade_in(name, 0.0, play_times, 0, "", 4)

    def goto_frame(self, name, frame, play_times, stop):
        st = self.play(name, play_times)
        if st is None:
            return None
        frame = clamp(frame, 0, st.anim.frames)
        st.time = frame / self.arm.frame_rate
        st.stopped = stop
        return st

    def stop(self, name):
        for s in reversed(self.states):
            if name == "" or s.anim.name == name:
                s.stopped = True
                if name:
                    break

    def advance(self, dt):
        for name in self.pending:
            self.fade_in(name)
        self.pending = []
        if dt != dt or dt < 0:
            dt = 0.0
        dt *= self.time_scale
        for s in self.ordered():
            # fade
            if s.fading == "in":
                s.progress = 1.0 if s.fade_time <= 0 else min(1.0, s.progress + dt / s.fade_time)
                if s.progress >= 1.0:
                    s.fading = None
            elif s.fading == "out":
                s.progress = 0.0 if math.isinf(s.fade_rate) else max(0.0, s.progress - s.fade_rate * dt)
            # playhead
            if not s.stopped and not s.paused:
                t0 = s.time
                t1 = t0 + dt * s.anim.scale
                d = s.anim.duration
                if s.play_times > 0:
                    t1 = min(t1, s.play_times * d)
                completed = s.play_times > 0 and t0 >= s.play_times * d
                if not completed:
                    self.cross(s, t0, t1, not s.started)
                s.time = t1
                s.started = True
        self.states = [s for s in self.states if not (s.fading == "out" and s.progress <= 0)]

    def cross(self, s, t0, t1, inclusive):
        tl = s.anim.actions
        d = s.anim.duration
        if tl is None or d <= 0:
            return
        rate = self.arm.frame_rate
        k = int(math.floor(t0 / d))
        while k * d <= t1:
            if s.play_times > 0 and k >= s.play_times:
                break
            for start, _, _, _, f in tl.frames:
                at = k * d + start / rate
                if t0 < at <= t1 or (inclusive and at == t0):
                    for act in f.get("actions", []):
                        if act.get("type", "play") == "play" and "gotoAndPlay" in act:
                            self.pending.append(act["gotoAndPlay"])
            k += 1


class Pose:
    """What the armature shows: kept between advances."""

    def __init__(self, arm):
        self.arm = arm
        self.display = {s["name"]: int(s.get("displayIndex", 0)) for s in arm.slots}
        self.colour = {s["name"]: read_colour(s.get("color")) for s in arm.slots}
        self.deform = {s["name"]: [] for s in arm.slots}
        self.order = [s["name"] for s in arm.slots]
        self.globals = {}

    def apply(self, animation):
        arm = self.arm
        states = animation.ordered()
        rate = arm.frame_rate

        def pos(s):
            return s.current() * rate

        layers = sorted({s.layer for s in states}, reverse=True)
        for bone in arm.bones:
            sums = [0.0] * 6   # x, y, rotation, skew, scale x delta, scale y delta
            left = 1.0
            for layer in layers:
                own = [s for s in states if s.layer == layer and s.admits(bone.name)
                       and s.anim.bone.get(bone.name)]
                total = sum(s.weight * s.progress for s in own if not s.additive)
                k = left / total if total > left else 1.0
                for s in own:
                    w = s.weight * s.progress * (1.0 if s.additive else k)
                    tl = s.anim.bone[bone.name]
                    p = pos(s)
                    if "translate" in tl:
                        v = tl["translate"].sample(p)
                        sums[0] += w * v[0]
                        sums[1] += w * v[1]
                    if "rotate" in tl:
                        v = tl["rotate"].sample(p, angles=(0, 1))
                        sums[2] += w * v[0]
                        sums[3] += w * v[1]
                    if "scale" in tl:
                        v = tl["scale"].sample(p)
                        sums[4] += w * (v[0] - 1.0)
                        sums[5] += w * (v[1] - 1.0)
                left = max(0.0, left - total)
            local = (bone.x + sums[0], bone.y + sums[1], bone.rotation + sums[2],
                     bone.skew + sums[3], bone.scx * (1.0 + sums[4]), bone.scy * (1.0 + sums[5]))
            self.globals[bone.name] = world(local, bone,
                                            self.globals.get(bone.parent) if bone.parent else None)

        def controller(kind_of, bone):
            chosen = None
            for s in states:
                if s.display_control and s.fading != "out" and s.admits(bone) and kind_of(s):
                    chosen = s
            return chosen

        skin = arm.skins.get(arm.default_skin, {})
        for sl in arm.slots:
            name, bone = sl["name"], sl["parent"]
            for kind in ("display", "colour"):
                s = controller(lambda s: kind in s.anim.slot.get(name, {}), bone)
                if s is not None:
                    v = s.anim.slot[name][kind].sample(pos(s))
                    if kind == "display":
                        self.display[name] = v[0]
                    else:
                        mul = [clamp(x, 0.0, 1.0) for x in v[:4]]
                        off = [float(math.floor(x + 0.5)) for x in v[4:]]
                        self.colour[name] = mul + off
            shown = skin.get(name, [])
            idx = self.display[name]
            mesh = shown[idx] if 0 <= idx < len(shown) and shown[idx].type == "mesh" else None
            self.deform[name] = []
            if mesh is not None:
                key = (arm.default_skin, name, mesh.name)
                s = controller(lambda s: key in s.anim.ffd, bone)
                if s is not None:
                    self.deform[name] = s.anim.ffd[key].sample(pos(s))

        chosen = None
        for s in states:
            if s.display_control and s.fading != "out" and s.anim.zorder is not None:
                chosen = s
        if chosen is not None:
            pairs = chosen.anim.zorder.sample(pos(chosen))
            setup = [sl["name"] for sl in arm.slots]
            n = len(setup)
            placed, taken = set(), [None] * n
            for j in range(0, len(pairs) - 1, 2):
                i, shift = int(pairs[j]), int(pairs[j + 1])
                to = i + shift
                if i in placed or not 0 <= to < n or taken[to] is not None:
                    continue
                placed.add(i)
                taken[to] = setup[i]
            rest = iter([setup[i] for i in range(n) if i not in placed])
            self.order = [t if t is not None else next(rest) for t in taken]

    def snapshot(self):
        return {
            "bones": {b: list(m) for b, m in self.globals.items()},
            "slots": {s["name"]: {"displayIndex": self.display[s["name"]],
                                  "colour": list(self.colour[s["name"]]),
                                  "deform": list(self.deform[s["name"]])}
                      for s in self.arm.slots},
            "drawOrder": list(self.order),
        }


def matrix(x, y, rotation, skew, scx, scy):
    """(a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty; the x
    axis turns by rotation, the y axis by rotation + skew."""
    return (math.cos(rotation) * scx, math.sin(rotation) * scx,
            -math.sin(rotation + skew) * scy, math.cos(rotation + skew) * scy, x, y)


def mul(p, q):
    a, b, c, d, tx, ty = p
    return (a * q[0] + c * q[1], b * q[0] + d * q[1], a * q[2] + c * q[3], b * q[2] + d * q[3],
            a * q[4] + c * q[5] + tx, b * q[4] + d * q[5] + ty)


def world(local, bone, parent):
    m = matrix(*local)
    if parent is None:
        return m
    if bone.inherit_translation and bone.inherit_rotation and bone.inherit_scale:
        return mul(parent, m)
    a, b, c, d, tx, ty = parent
    theta = math.atan2(b, a)
    co, si = math.cos(theta), math.sin(theta)
    # parent = R(theta) U, U upper triangular
    u = (co * a + si * b, 0.0, co * c + si * d, -si * c + co * d, 0.0, 0.0)
    lin = (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    if bone.inherit_rotation:
        lin = (co, si, -si, co, 0.0, 0.0)
    if bone.inherit_scale:
        lin = mul(lin, u)
    elif bone.inherit_reflection and u[0] * u[3] < 0:
        lin = mul(lin, (1.0, 0.0, 0.0, -1.0, 0.0, 0.0))
    g = mul(lin, m)
    if bone.inherit_translation:
        px, py = a * local[0] + c * local[1] + tx, b * local[0] + d * local[1] + ty
    else:
        px, py = local[0], local[1]
    return (g[0], g[1], g[2], g[3], px, py)


# ---------------------------------------------------------------- scenarios

def run(data, armature, ops):
    """Runs ops; returns the samples. Ops (lists):
    ["play", name, playTimes]
    ["fadeIn", name, time, playTimes, layer, group, mode]
    ["gotoAndPlayByFrame", name, frame, playTimes]
    ["gotoAndStopByFrame", name, frame]
    ["stop", name]
    ["weight" | "additive" | "displayControl", value]  (the state last returned)
    ["addBoneMask", bone]                               (recursive, the state last returned)
    ["advance", seconds]
    ["sample", label]"""
    arm = Armature(data, armature)
    anim = Animation(arm)
    pose = Pose(arm)
    last = None
    samples = []
    for op in ops:
        kind = op[0]
        if kind == "play":
            last = anim.play(op[1], op[2])
        elif kind == "fadeIn":
            last = anim.fade_in(*op[1:])
        elif kind == "gotoAndPlayByFrame":
            last = anim.goto_frame(op[1], op[2], op[3], False)
        elif kind == "gotoAndStopByFrame":
            last = anim.goto_frame(op[1], op[2], -1, True)
        elif kind == "stop":
            anim.stop(op[1])
        elif kind == "weight":
            last.weight = float(op[1])
        elif kind == "additive":
            last.additive = bool(op[1])
        elif kind == "displayControl":
            last.display_control = bool(op[1])
        elif kind == "addBoneMask":
            names = {op[1]}
            grew = True
            while grew:
                more = {b.name for b in arm.bones if b.parent in names}
                grew = not more <= names
                names |= more
            last.mask |= names
        elif kind == "advance":
            anim.advance(op[1])
            pose.apply(anim)
        elif kind == "sample":
            snap = pose.snapshot()
            snap["label"] = op[1]
            samples.append(snap)
        else:
            raise ValueError("unknown op " + kind)
    return samples


def steps(dt, n, label):
    out = []
    for i in range(n):
        out += [["advance", dt], ["sample", "%s %d" % (label, i + 1)]]
    return out


def scenarios():
    """(name, data file, armature, ops). Advance steps are binary fractions of
    a second, so playheads are exact in float and double alike."""
    hero = []
    hero.append(("idle loops", [["play", "idle", -1]] + steps(0.125, 12, "idle")))
    walk_frames = []
    for f in (0, 3, 6, 9, 12, 15, 18, 23, 24):
        walk_frames += [["gotoAndStopByFrame", "walk", f], ["advance", 0.03125],
                        ["sample", "walk frame %d" % f]]
    hero.append(("walk at frames", walk_frames))
    hero.append(("walk plays to its end",
                 [["gotoAndPlayByFrame", "walk", 8, -1]] + steps(0.125, 7, "walk")))
    hero.append(("walk's action plays idle",
                 [["play", "walk", -1]] + steps(0.0625, 7, "walk")))
    hero.append(("idle fades into walk",
                 [["play", "idle", -1], ["advance", 0.25], ["advance", 0.25],
                  ["fadeIn", "walk", 0.2, -1, 0, "", 3]] + steps(0.03125, 10, "fade")))
    hero.append(("walk masked to the arm over idle",
                 [["play", "idle", -1], ["advance", 0.125],
                  ["fadeIn", "walk", 0.0, -1, 1, "", 3], ["addBoneMask", "arm"]]
                 + steps(0.0625, 16, "masked walk")))
    hero.append(("idle masked to the arm over idle",
                 [["play", "idle", -1], ["advance", 0.25], ["advance", 0.125],
                  ["fadeIn", "idle", 0.0, -1, 1, "", 3], ["addBoneMask", "arm"]]
                 + steps(0.0625, 4, "masked idle")))
    hero.append(("walk without display control over idle",
                 [["play", "idle", -1], ["advance", 0.125],
                  ["fadeIn", "walk", 0.0, -1, 1, "", 3], ["displayControl", False]]
                 + steps(0.125, 4, "walk moves bones only")))
    for additive in (True, False):
        hero.append(("walk %s over walk" % ("added" if additive else "layered"),
                     [["gotoAndPlayByFrame", "walk", 7, -1], ["advance", 0.0625],
                      ["fadeIn", "walk", 0.125, -1, 1, "", 3], ["additive", additive],
                      ["weight", 0.5]] + steps(0.0625, 12, "layer")))
    rig = []
    spin_frames = []
    for f in (0, 3, 5, 7, 10, 14):
        spin_frames += [["gotoAndStopByFrame", "spin", f], ["advance", 0.03125],
                        ["sample", "spin frame %d" % f]]
    rig.append(("spin at frames", spin_frames))
    rig.append(("spin plays twice", [["play", "spin", -1]] + steps(0.0625, 16, "spin")))
    rig.append(("wave fades in over spin",
                [["play", "spin", -1], ["advance", 0.0625], ["advance", 0.0625],
                 ["fadeIn", "wave", -1, -1, 0, "", 3]] + steps(0.0625, 6, "wave")))
    rig.append(("flare overshoots", [["play", "flare", -1]] + steps(0.03125, 11, "flare")))
    return ([(n, "hero.json", "hero", ops) for n, ops in hero]
            + [(n, "playback.json", "rig", ops) for n, ops in rig])


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: playback_model.py DATA_DIR\n")
        return 2
    out = []
    for name, path, armature, ops in scenarios():
        with open(os.path.join(sys.argv[1], path)) as f:
            data = json.load(f)
        out.append({"name": name, "file": path, "armature": armature, "ops": ops,
                    "samples": run(data, armature, ops)})
    json.dump({"scenarios": out}, sys.stdout, indent=1)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
