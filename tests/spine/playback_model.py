#!/usr/bin/env python3
"""A float64 model of the animation state's playback rules (the "Playback"
section of engine/spine-runtime/FORMAT.md), for the runtime's tests.

Usage: playback_model.py SKELETON.json SCENARIOS.json

SCENARIOS.json is a list of {"name", "calls"}; each call is one of
  ["mix", from, to, duration]   ["set", track, name, loop]
  ["add", track, name, loop, delay]   ["clear", track]   ["clearAll"]
  ["step", delta]  (update by delta, apply, then record the pose)
Prints a list (one per scenario) of {"poses": [...], "reports": [...]}: a
pose holds bone locals [x, y, rotation, scaleX, scaleY, shearX, shearY],
world transforms [a, b, worldX, c, d, worldY], slot colours, attachment
names, deforms (null when the slot has none) and the draw order by slot
name; reports are [type, animation name, event name or null] in order.
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "spine-runtime"))
from spine_pose_oracle import bone_world  # noqa: E402

ROTATE, TRANSLATE, SCALE, SHEAR, ATTACHMENT, COLOR, DEFORM, EVENT, DRAWORDER = range(9)
START, INTERRUPT, END, COMPLETE, DISPOSE, EVENTREPORT = range(6)
BIG = 3.402823466e38


def clamp01(v):
    return min(1.0, max(0.0, v))


def hex_color(text):
    """RRGGBBAA, each byte / 255 (the skeleton files' colour text)."""
    return [int(text[k:k + 2], 16) / 255.0 for k in range(0, 8, 2)]


class Data:
    def __init__(self, skeleton):
        self.bones = skeleton["bones"]
        self.slots = skeleton["slots"]
        self.bone_index = {b["name"]: i for i, b in enumerate(self.bones)}
        self.slot_index = {s["name"]: i for i, s in enumerate(self.slots)}
        self.skins = skeleton.get("skins", {})
        self.events = skeleton.get("events", {})
        self.animations = {}
        for name, a in skeleton.get("animations", {}).items():
            self.animations[name] = self.read_animation(name, a)

    def setup_bone(self, i):
        b = self.bones[i]
        return dict(x=b.get("x", 0.0), y=b.get("y", 0.0), rotation=b.get("rotation", 0.0),
                    scaleX=b.get("scaleX", 1.0), scaleY=b.get("scaleY", 1.0),
                    shearX=b.get("shearX", 0.0), shearY=b.get("shearY", 0.0))

    def setup_color(self, i):
        return hex_color(self.slots[i].get("color", "ffffffff"))

    def attachment(self, slot, name):
        # FORMAT.md: the current skin, then the default skin; the tests set
        # no skin, so the default skin alone.
        skin = self.skins.get("default", {})
        entry = skin.get(self.slots[slot]["name"], {}).get(name)
        return None if entry is None else (slot, name, entry)

    def vertex_info(self, slot, name):
        att = self.skins["default"][self.slots[slot]["name"]][name]
        n = len(att["uvs"]) // 2 if "uvs" in att else att["vertexCount"]
        verts = att["vertices"]
        if len(verts) == 2 * n:
            return False, list(verts)
        weights, at = 0, 0
        for _ in range(n):
            k = verts[at]
            weights += k
            at += 1 + 4 * k
        return True, [0.0] * (2 * weights)

    def read_animation(self, name, a):
        timelines = []
        duration = 0.0

        def frames_of(lst):
            nonlocal duration
            for f in lst:
                duration = max(duration, f.get("time", 0.0))
            return lst

        for bone, kinds in a.get("bones", {}).items():
            for kind, lst in kinds.items():
                t = {"rotate": ROTATE, "translate": TRANSLATE, "scale": SCALE, "shear": SHEAR}[kind]
                fallback = 1.0 if t == SCALE else 0.0
                frames = []
                for f in frames_of(lst):
                    vals = [f.get("angle", 0.0)] if t == ROTATE else [f.get("x", fallback), f.get("y", fallback)]
                    frames.append((f.get("time", 0.0), vals, f.get("curve")))
                timelines.append(dict(type=t, target=self.bone_index[bone], frames=frames))
        for slot, kinds in a.get("slots", {}).items():
            for kind, lst in kinds.items():
                s = self.slot_index[slot]
                if kind == "color":
                    frames = [(f.get("time", 0.0), hex_color(f["color"]), f.get("curve"))
                              for f in frames_of(lst)]
                    timelines.append(dict(type=COLOR, target=s, frames=frames))
                else:
                    frames = [(f.get("time", 0.0), f.get("name"), None) for f in frames_of(lst)]
                    timelines.append(dict(type=ATTACHMENT, target=s, frames=frames))
        for skin, slots in a.get("deform", {}).items():
            for slot, atts in slots.items():
                s = self.slot_index[slot]
                for att, lst in atts.items():
                    weighted, setup = self.vertex_info(s, att)
                    frames = []
                    for f in frames_of(lst):
                        full = list(setup)
                        off = f.get("offset", 0)
                        for k, v in enumerate(f.get("vertices", [])):
                            full[off + k] += v
                        frames.append((f.get("time", 0.0), full, f.get("curve")))
                    timelines.append(dict(type=DEFORM, target=s, attachment=att, weighted=weighted,
                                          setup=setup, frames=frames))
        if "events" in a:
            frames = []
            for f in frames_of(a["events"]):
                frames.append((f.get("time", 0.0), f["name"], None))
            timelines.append(dict(type=EVENT, target=0, frames=frames))
        if "drawOrder" in a:
            frames = []
            n = len(self.slots)
            for f in frames_of(a["drawOrder"]):
                if "offsets" not in f:
                    frames.append((f.get("time", 0.0), None, None))
                    continue
                order = [-1] * n
                unchanged = []
                original = 0
                for o in f["offsets"]:
                    index = self.slot_index[o["slot"]]
                    while original != index:
                        unchanged.append(original)
                        original += 1
                    order[original + o.get("offset", 0)] = original
                    original += 1
                while original < n:
                    unchanged.append(original)
                    original += 1
                for k in range(n - 1, -1, -1):
                    if order[k] == -1:
                        order[k] = unchanged.pop()
                frames.append((f.get("time", 0.0), order, None))
            timelines.append(dict(type=DRAWORDER, target=0, frames=frames))
        return dict(name=name, duration=duration, timelines=timelines)


def bezier(a, b, s):
    u = 1 - s
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s


def shaped(curve, p):
    if curve is None:
        return p
    if curve == "stepped":
        return 0.0
    cx1, cy1, cx2, cy2 = curve
    # Solve x(s) = p by Newton steps from a bisection start (x is monotonic).
    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if bezier(cx1, cx2, mid) < p:
            lo = mid
        else:
            hi = mid
    return bezier(cy1, cy2, (lo + hi) / 2)


def sample(tl, t):
    """(frame index, values at t) or (-1, None) before the first frame."""
    frames = tl["frames"]
    if t < frames[0][0]:
        return -1, None
    i = 0
    while i + 1 < len(frames) and frames[i + 1][0] <= t:
        i += 1
    if i == len(frames) - 1 or tl["type"] in (ATTACHMENT, DRAWORDER, EVENT):
        return i, frames[i][1]
    t0, t1 = frames[i][0], frames[i + 1][0]
    p = (t - t0) / (t1 - t0) if t1 > t0 else 0.0
    f = shaped(frames[i][2], p)
    a, b = frames[i][1], frames[i + 1][1]
    return i, [x + (y - x) * f for x, y in zip(a, b)]


def wrap(d):
    return d - 360 * math.ceil(d / 360 - 0.5)


def mixv(base, v, alpha):
    return v if alpha >= 1 else base + (v - base) * alpha


class Entry:
    def __init__(self, track, anim, loop, mix_duration):
        self.track, self.anim, self.loop = track, anim, loop
        self.delay = 0.0
        self.event_threshold = self.attachment_threshold = self.draw_order_threshold = 0.0
        self.anim_start, self.anim_end = 0.0, anim["duration"]
        self.anim_last = self.next_anim_last = -1.0
        self.track_time, self.track_last, self.next_track_last, self.track_end = 0.0, -1.0, -1.0, BIG
        self.time_scale = self.alpha = 1.0
        self.mix_time, self.mix_duration = 0.0, mix_duration
        self.next = self.mixing_from = None
        self.held = []
        # Per rotate timeline (by its index in the animation): the turn of
        # its last apply with an alpha below 1 during a mix; absent = 0.
        self.turns = {}

    def anim_time(self):
        d = self.anim_end - self.anim_start
        if self.loop and d > 0:
            return self.anim_start + math.fmod(self.track_time, d)
        return min(self.anim_start + self.track_time, self.anim_end)

    def mix(self):
        if self.mixing_from is None or self.mix_duration <= 0:
            return 1.0
        return min(1.0, self.mix_time / self.mix_duration)


class Model:
    def __init__(self, data):
        self.data = data
        self.mixes = {}
        self.tracks = []
        self.reports = []
        self.bones = [data.setup_bone(i) for i in range(len(data.bones))]
        self.colors = [data.setup_color(i) for i in range(len(data.slots))]
        self.attachments = [None] * len(data.slots)
        self.deforms = [None] * len(data.slots)
        for i, s in enumerate(data.slots):
            if s.get("attachment"):
                self.attachments[i] = s["attachment"]
        self.order = list(range(len(data.slots)))

    # --- reports ---
    def report(self, kind, entry, event=None):
        self.reports.append([kind, entry.anim["name"], event])

    # --- tracks ---
    def new_entry(self, track, name, loop, frm):
        anim = self.data.animations[name]
        mix = self.mixes.get((frm["name"], name), 0.0) if frm else 0.0
        return Entry(track, anim, loop, mix)

    def expand(self, track):
        while len(self.tracks) <= track:
            self.tracks.append(None)

    def set_current(self, track, entry):
        frm = self.tracks[track]
        self.tracks[track] = entry
        if frm:
            self.report(INTERRUPT, frm)
            entry.mixing_from = frm
            entry.mix_time = 0.0
            keys = {(t["type"], t["target"]) for t in entry.anim["timelines"]}
            frm.held = [(t["type"], t["target"]) in keys for t in frm.anim["timelines"]]
        self.report(START, entry)

    def set_animation(self, track, name, loop):
        self.expand(track)
        cur = self.tracks[track]
        if cur:
            self.dispose_next(cur)
        e = self.new_entry(track, name, loop, cur.anim if cur else None)
        self.set_current(track, e)
        return e

    def add_animation(self, track, name, loop, delay):
        self.expand(track)
        last = self.tracks[track]
        while last and last.next:
            last = last.next
        e = self.new_entry(track, name, loop, last.anim if last else None)
        if not last:
            self.set_current(track, e)
            e.delay = max(0.0, delay)
            return e
        last.next = e
        if delay <= 0:
            d = last.anim_end - last.anim_start
            end = 0.0
            if d > 0:
                end = d * (1 + math.floor(last.track_time / d)) if last.loop else d
            delay = max(0.0, end + delay)
        e.delay = delay
        return e

    def dispose_next(self, entry):
        n = entry.next
        entry.next = None
        while n:
            self.report(DISPOSE, n)
            n = n.next

    def end_chain(self, entry):
        while entry:
            self.report(END, entry)
            self.report(DISPOSE, entry)
            entry = entry.mixing_from

    def clear_track(self, track):
        if track >= len(self.tracks) or not self.tracks[track]:
            return
        cur = self.tracks[track]
        self.tracks[track] = None
        queued = cur.next
        self.end_chain(cur)
        while queued:
            self.report(DISPOSE, queued)
            queued = queued.next

    # --- update ---
    def update_mixing_from(self, to, delta):
        frm = to.mixing_from
        if frm is None:
            return
        if to.mix_time >= to.mix_duration:
            to.mixing_from = None
            self.end_chain(frm)
            return
        self.update_mixing_from(frm, delta)
        frm.anim_last, frm.track_last = frm.next_anim_last, frm.next_track_last
        frm.track_time += delta * frm.time_scale
        to.mix_time += delta * to.time_scale

    def update(self, delta):
        for t, cur in enumerate(self.tracks):
            if cur is None:
                continue
            cur.anim_last, cur.track_last = cur.next_anim_last, cur.next_track_last
            d = delta * cur.time_scale
            if cur.delay > 0:
                cur.delay -= d
                if cur.delay > 0:
                    continue
                d = -cur.delay
                cur.delay = 0.0
            n = cur.next
            if n:
                nt = cur.track_last - n.delay
                if nt >= 0:
                    cur.track_time += d
                    cur.next = None
                    self.set_current(t, n)
                    n.track_time = nt + delta * n.time_scale
                    n.delay = 0.0
                    continue
            elif cur.track_last >= cur.track_end and cur.mixing_from is None:
                self.clear_track(t)
                continue
            self.update_mixing_from(cur, delta)
            cur.track_time += d

    # --- apply ---
    def apply_timeline(self, tl, t, alpha, first, entry=None, index=None):
        i, v = sample(tl, t)
        typ, target = tl["type"], tl["target"]
        if typ in (ROTATE, TRANSLATE, SCALE, SHEAR):
            bone = self.bones[target]
            setup = self.data.setup_bone(target)
            names = {ROTATE: ["rotation"], TRANSLATE: ["x", "y"], SCALE: ["scaleX", "scaleY"],
                     SHEAR: ["shearX", "shearY"]}[typ]
            if i < 0:
                if first:
                    for n in names:
                        bone[n] = setup[n]
                return
            for k, n in enumerate(names):
                value = setup[n] * v[k] if typ == SCALE else setup[n] + v[k]
                base = setup[n] if first else bone[n]
                if typ == ROTATE:
                    if alpha >= 1:
                        bone[n] = value
                        entry.turns.pop(index, None)
                    else:
                        # Within half a turn of the turn before (0 when the
                        # mix begins): the mix keeps turning the same way.
                        last = entry.turns.get(index, 0.0)
                        turn = last + wrap(value - base - last)
                        entry.turns[index] = turn
                        bone[n] = base + turn * alpha
                else:
                    bone[n] = mixv(base, value, alpha)
        elif typ == COLOR:
            setup = self.data.setup_color(target)
            if i < 0:
                if first:
                    self.colors[target] = list(setup)
                return
            cur = self.colors[target]
            self.colors[target] = [clamp01(mixv(setup[k] if first else cur[k], clamp01(v[k]), alpha))
                                   for k in range(4)]
        elif typ == DEFORM:
            if self.attachments[target] != tl["attachment"]:
                return
            if i < 0:
                if first:
                    self.deforms[target] = None
                return
            cur = self.deforms[target]
            current = not first and cur is not None and len(cur) == len(tl["setup"])
            base = cur if current else tl["setup"]
            self.deforms[target] = [mixv(b, x, alpha) for b, x in zip(base, v)]
        elif typ == ATTACHMENT:
            if i < 0:
                if not first:
                    return
                name = self.data.slots[target].get("attachment")
            else:
                name = v
            found = self.data.attachment(target, name) if name else None
            new = found[1] if found else None
            if new != self.attachments[target]:
                self.attachments[target] = new
                self.deforms[target] = None
        elif typ == DRAWORDER:
            if i < 0 and not first:
                return
            self.order = list(v) if (i >= 0 and v is not None) else list(range(len(self.data.slots)))

    def events_in(self, entry, tl, lo, lo_open, hi):
        if tl is None:
            return
        for time, name, _ in tl["frames"]:
            if (time > lo if lo_open else time >= lo) and time <= hi:
                self.report(EVENTREPORT, entry, name)

    def apply_entry(self, entry, to_mix, current, touched):
        own = entry.mix()
        if entry.mixing_from:
            self.apply_entry(entry.mixing_from, own, False, touched)
        time = entry.anim_time()
        events = None
        for k, tl in enumerate(entry.anim["timelines"]):
            if tl["type"] == EVENT:
                events = tl
                continue
            if not current and ((tl["type"] == ATTACHMENT and to_mix >= entry.attachment_threshold) or
                                (tl["type"] == DRAWORDER and to_mix >= entry.draw_order_threshold)):
                continue
            key = (tl["type"], tl["target"])
            first = key not in touched
            touched.add(key)
            held = not current and k < len(entry.held) and entry.held[k]
            alpha = entry.alpha * own * (1 if current or held else 1 - to_mix)
            self.apply_timeline(tl, time, alpha, first, entry, k)
        report_events = current or to_mix < entry.event_threshold
        d = entry.anim_end - entry.anim_start
        last = entry.anim_last
        tt, tl_ = entry.track_time, max(0.0, entry.track_last)
        ends = math.floor(tt / d) - math.floor(tl_ / d) if entry.loop and d > 0 else 0
        if ends >= 1:
            # One complete per loop end passed; past 16 only the last 16,
            # each loop's events from its start.
            for n in range(min(ends, 16)):
                if report_events:
                    partial = n == 0 and ends <= 16
                    self.events_in(entry, events, last if partial else entry.anim_start, partial,
                                   entry.anim_end)
                if current:
                    self.report(COMPLETE, entry)
            if report_events:
                self.events_in(entry, events, entry.anim_start, False, time)
        else:
            if report_events:
                self.events_in(entry, events, last, True, time)
            complete = (not entry.loop and entry.track_last < d <= tt) if d > 0 else entry.track_last < 0
            if current and complete:
                self.report(COMPLETE, entry)
        entry.next_anim_last = time
        entry.next_track_last = tt

    def apply(self):
        touched = set()
        for cur in self.tracks:
            if cur is None or cur.delay > 0:
                continue
            self.apply_entry(cur, 0.0, True, touched)

    # --- pose ---
    def pose(self):
        bones = []
        for i, b in enumerate(self.data.bones):
            d = dict(b)
            d.update(self.bones[i])
            bones.append(d)
        world = bone_world(bones)
        return dict(
            locals=[[self.bones[i][k] for k in ("x", "y", "rotation", "scaleX", "scaleY", "shearX", "shearY")]
                    for i in range(len(self.bones))],
            world=[world[b["name"]] for b in self.data.bones],
            colors=[list(c) for c in self.colors],
            attachments=list(self.attachments),
            deforms=[None if d is None else list(d) for d in self.deforms],
            order=[self.data.slots[i]["name"] for i in self.order])


def run(data, scenario):
    m = Model(data)
    poses = []
    for call in scenario["calls"]:
        op = call[0]
        if op == "mix":
            m.mixes[(call[1], call[2])] = call[3]
        elif op == "set":
            m.set_animation(call[1], call[2], call[3])
        elif op == "add":
            m.add_animation(call[1], call[2], call[3], call[4])
        elif op == "clear":
            m.clear_track(call[1])
        elif op == "clearAll":
            for t in range(len(m.tracks)):
                m.clear_track(t)
        elif op == "step":
            m.update(call[1])
            m.apply()
            poses.append(m.pose())
    return dict(poses=poses, reports=m.reports)


def main():
    data = Data(json.load(open(sys.argv[1])))
    scenarios = json.load(open(sys.argv[2]))
    print(json.dumps([run(data, s) for s in scenarios]))


if __name__ == "__main__":
    main()
