#!/usr/bin/env python3
"""Independent model of skeleton playback (the animation state), written
from engine/spine-runtime/FORMAT.md alone (float64, standard library only).

Track entries, update (delays, queues, mixing chains), apply (alpha, mix
weights, first properties, rotation turns), events per loop end (at most
16) and complete reports. Running it writes the expected poses of every
scenario in tests/data/spine/editor/scenarios.json:

    python3 tests/spine/editor_playback_model.py > tests/spine/editor_expected.json
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_pose_model as pm  # noqa: E402

FLT_MAX = 3.4028234663852886e38


class Entry:
    def __init__(self, track, animation, loop, mix_duration):
        self.trackIndex = track
        self.animation = animation
        self.loop = loop
        self.delay = 0.0
        self.trackTime = 0.0
        self.trackLast = -1.0
        self.nextTrackLast = -1.0
        self.trackEnd = FLT_MAX
        self.animationStart = 0.0
        self.animationEnd = animation.duration
        self.animationLast = -1.0
        self.nextAnimationLast = -1.0
        self.timeScale = 1.0
        self.alpha = 1.0
        self.eventThreshold = 0.0
        self.attachmentThreshold = 0.0
        self.drawOrderThreshold = 0.0
        self.mixTime = 0.0
        self.mixDuration = mix_duration
        self.mixAlpha = 1.0
        self.mixingFrom = None
        self.next = None
        self.turns = {}  # timeline index -> turn used at its previous apply
        self.applied = False

    def duration(self):
        return self.animationEnd - self.animationStart

    def animation_time(self):
        d = self.duration()
        if self.loop and d > 0:
            return self.animationStart + math.fmod(self.trackTime, d)
        return min(self.animationStart + self.trackTime, self.animationEnd)

    def own_mix(self):
        if self.mixingFrom is None or self.mixDuration == 0:
            return 1.0
        return min(1.0, self.mixTime / self.mixDuration)


def clamp01(x):
    return min(1.0, max(0.0, x))


class AnimationState:
    def __init__(self, skeleton):
        self.sk = skeleton
        self.data = skeleton.data
        self.tracks = []
        self.timeScale = 1.0
        self.mixes = {}
        self.reports = []

    # reports ------------------------------------------------------------
    def report(self, kind, entry, event=None):
        if event is None:
            self.reports.append([kind, entry.animation.name, None])
        else:
            self.reports.append([kind, entry.animation.name, event["name"], event["int"],
                                 event["float"], event["string"], event["volume"], event["balance"]])

    # track management ---------------------------------------------------
    def mix_duration(self, a, b):
        return self.mixes.get((a.name, b.name), 0.0)

    def ensure(self, track):
        while len(self.tracks) <= track:
            self.tracks.append(None)

    def set_current(self, track, entry):
        old = self.tracks[track]
        if old is not None:
            self.report("interrupt", old)
            old.next = None
            entry.mixingFrom = old
        self.tracks[track] = entry
        self.report("start", entry)

    def set_animation(self, track, name, loop):
        self.ensure(track)
        anim = self.data.animations[name]
        cur = self.tracks[track]
        if cur is not None:
            q = cur.next
            while q is not None:
                self.report("dispose", q)
                q = q.next
            cur.next = None
        entry = Entry(track, anim, loop, self.mix_duration(cur.animation, anim) if cur else 0.0)
        self.set_current(track, entry)
        return entry

    def add_animation(self, track, name, loop, delay):
        self.ensure(track)
        cur = self.tracks[track]
        if cur is None:
            e = self.set_animation(track, name, loop)
            e.delay = max(0.0, delay)
            return e
        last = cur
        while last.next is not None:
            last = last.next
        anim = self.data.animations[name]
        entry = Entry(track, anim, loop, self.mix_duration(last.animation, anim))
        if delay > 0:
            entry.delay = delay
        else:
            d = last.duration()
            if d == 0:
                end = 0.0
            elif not last.loop:
                end = d
            else:
                end = d * (1 + math.floor(last.trackTime / d))
            entry.delay = max(0.0, end + delay)
        last.next = entry
        return entry

    def clear_track(self, track):
        if track >= len(self.tracks) or self.tracks[track] is None:
            return
        cur = self.tracks[track]
        x = cur
        while x is not None:
            self.report("end", x)
            self.report("dispose", x)
            x = x.mixingFrom
        q = cur.next
        while q is not None:
            self.report("dispose", q)
            q = q.next
        self.tracks[track] = None

    def clear_tracks(self):
        for t in range(len(self.tracks)):
            self.clear_track(t)

    # update -------------------------------------------------------------
    def update(self, delta):
        delta *= self.timeScale
        for ti in range(len(self.tracks)):
            E = self.tracks[ti]
            if E is None:
                continue
            E.trackLast = E.nextTrackLast
            E.animationLast = E.nextAnimationLast
            d = delta * E.timeScale
            if E.delay > 0:
                E.delay -= d
                if E.delay > 0:
                    continue
                d = -E.delay
                E.delay = 0.0
            N = E.next
            if N is not None and E.trackLast - N.delay >= 0:
                E.trackTime += d
                self.set_current(ti, N)
                N.trackTime = (E.trackLast - N.delay) + delta * N.timeScale
                N.delay = 0.0
                continue
            if E.trackLast >= E.trackEnd and E.mixingFrom is None:
                self.clear_track(ti)
                continue
            self.update_mixing(E, delta)
            E.trackTime += d

    def update_mixing(self, E, delta):
        F = E.mixingFrom
        if F is None:
            return
        if E.mixTime >= E.mixDuration:
            x = F
            while x is not None:
                self.report("end", x)
                self.report("dispose", x)
                x = x.mixingFrom
            E.mixingFrom = None
            return
        self.update_mixing(F, delta)
        F.trackLast = F.nextTrackLast
        F.animationLast = F.nextAnimationLast
        F.trackTime += delta * F.timeScale
        E.mixTime += delta * E.timeScale

    # apply --------------------------------------------------------------
    def apply(self):
        changed = set()
        for E in self.tracks:
            if E is None or E.delay > 0:
                continue
            self.apply_entry(E, None, changed)

    def apply_entry(self, X, to, changed):
        if X.mixingFrom is not None:
            self.apply_entry(X.mixingFrom, X, changed)
        mix = X.own_mix()
        X.mixAlpha = mix
        alpha = X.alpha * mix
        t = X.animation_time()
        to_mix = to.own_mix() if to is not None else None
        to_props = {tl.prop() for tl in to.animation.timelines} if to is not None else None
        for idx, tl in enumerate(X.animation.timelines):
            if to is None:
                w = 1.0
            else:
                if tl.kind == "attachment" and not (to_mix < X.attachmentThreshold):
                    continue
                if tl.kind == "drawOrder" and not (to_mix < X.drawOrderThreshold):
                    continue
                w = 1.0 if tl.prop() in to_props else 1.0 - to_mix
            prop = tl.prop()
            first = prop not in changed
            if self.apply_timeline(X, idx, tl, t, alpha * w, first, to is None):
                changed.add(prop)
        if to is None:
            self.report_events(X, t, True)
        elif to_mix < X.eventThreshold:
            self.report_events(X, t, False)
        X.nextTrackLast = X.trackTime
        X.nextAnimationLast = t
        X.applied = True

    def report_events(self, X, now, current):
        events = X.animation.events
        last = X.animationLast
        start, end = X.animationStart, X.animationEnd
        d = end - start

        def span(lo, hi, lo_open):
            for ev in events:
                if (ev["time"] > lo if lo_open else ev["time"] >= lo) and ev["time"] <= hi:
                    self.report("event", X, ev)

        if X.loop and d > 0:
            n = math.floor(X.trackTime / d) - math.floor(max(X.trackLast, 0.0) / d)
            if n >= 1:
                if n > 16:
                    loops = 16
                else:
                    span(last, end, True)
                    if current:
                        self.report("complete", X)
                    loops = n - 1
                for _ in range(loops):
                    span(start, end, False)
                    if current:
                        self.report("complete", X)
                span(start, now, False)
                return
            span(last, now, True)
            if current and d == 0 and not X.applied:
                self.report("complete", X)
            return
        span(last, now, True)
        if not current:
            return
        if d == 0:
            if not X.applied:
                self.report("complete", X)
        elif not X.loop and X.trackLast < d <= X.trackTime:
            self.report("complete", X)

    def apply_timeline(self, X, idx, tl, t, alpha, first, current):
        """Applies one timeline; True when it set its property."""
        sk = self.sk
        k = tl.kind
        frames = tl.frames
        before = t < frames[0]["time"]
        if k == "deform":
            si, att = tl.target
            slot = sk.slots[si]
            shown = slot.attachment
            if shown is None or not (shown is att or getattr(shown, "deform_source", None) is att):
                return False
        if before:
            if not first:
                return True
            self.set_setup(tl)
            return True
        if k == "attachment":
            i = pm.frame_index(frames, t)
            name = frames[i]["v"]
            slot = sk.slots[tl.target]
            sk.set_attachment(slot, sk.get_attachment(slot.index, name) if name is not None else None)
            return True
        if k == "drawOrder":
            i = pm.frame_index(frames, t)
            order = frames[i]["v"]
            sk.draw_order = list(order) if order is not None else list(range(len(sk.slots)))
            return True
        i, v = pm.sample(frames, t)
        if k == "rotate":
            bone = sk.bones[tl.target]
            val = bone.data["rotation"] + v[0]
            base = bone.data["rotation"] if first else bone.rotation
            if alpha >= 1:
                bone.rotation = val
                X.turns[idx] = 0.0
            else:
                r = X.turns.get(idx, 0.0)
                turn = r + pm.wrap180(val - base - r)
                X.turns[idx] = turn
                bone.rotation = base + turn * alpha
            return True
        if k in ("translate", "scale", "shear"):
            bone = sk.bones[tl.target]
            bd = bone.data
            if k == "translate":
                setup = (bd["x"], bd["y"])
                val = (setup[0] + v[0], setup[1] + v[1])
                cur = (bone.x, bone.y)
            elif k == "scale":
                setup = (bd["scaleX"], bd["scaleY"])
                val = (setup[0] * v[0], setup[1] * v[1])
                cur = (bone.scale_x, bone.scale_y)
            else:
                setup = (bd["shearX"], bd["shearY"])
                val = (setup[0] + v[0], setup[1] + v[1])
                cur = (bone.shear_x, bone.shear_y)
            base = setup if first else cur
            res = self.mix_values(base, val, alpha)
            if k == "translate":
                bone.x, bone.y = res
            elif k == "scale":
                bone.scale_x, bone.scale_y = res
            else:
                bone.shear_x, bone.shear_y = res
            return True
        if k in ("color", "twoColor"):
            slot = sk.slots[tl.target]
            v = [clamp01(x) for x in v]
            sd = slot.data
            setup = list(sd["color"]) + (list(sd["dark"]) if k == "twoColor" else [])
            cur = list(slot.color) + (list(slot.dark) if k == "twoColor" else [])
            base = setup if first else cur
            res = [clamp01(x) for x in self.mix_values(base, v, alpha)]
            slot.color = res[0:4]
            if k == "twoColor":
                slot.dark = res[4:7]
            return True
        if k == "deform":
            si, att = tl.target
            slot = sk.slots[si]
            setup = att.setup_deform()
            if first:
                base = setup
            else:
                base = slot.deform if len(slot.deform) == att.deform_length else setup
            slot.deform = list(self.mix_values(base, v, alpha))
            return True
        ci = tl.target
        vals = sk.constraints[ci]["values"]
        data = sk.data.constraints[ci]
        if k == "ik":
            keys = ("mix", "softness")
        elif k == "transform":
            keys = ("rotateMix", "translateMix", "scaleMix", "shearMix")
        elif k == "path_position":
            keys = ("position",)
        elif k == "path_spacing":
            keys = ("spacing",)
        else:
            keys = ("rotateMix", "translateMix")
        base = [data[key] for key in keys] if first else [vals[key] for key in keys]
        res = self.mix_values(base, v, alpha)
        for key, x in zip(keys, res):
            vals[key] = x
        if k == "ik" and current:
            f = frames[i]
            vals["bend"] = f["bend"]
            vals["compress"] = f["compress"]
            vals["stretch"] = f["stretch"]
        return True

    @staticmethod
    def mix_values(base, val, alpha):
        if alpha >= 1:
            return list(val)
        return [b + (v - b) * alpha for b, v in zip(base, val)]

    def set_setup(self, tl):
        """Before the first frame, with the property first: its setup value."""
        sk = self.sk
        k = tl.kind
        if k in ("rotate", "translate", "scale", "shear"):
            bone = sk.bones[tl.target]
            bd = bone.data
            if k == "rotate":
                bone.rotation = bd["rotation"]
            elif k == "translate":
                bone.x, bone.y = bd["x"], bd["y"]
            elif k == "scale":
                bone.scale_x, bone.scale_y = bd["scaleX"], bd["scaleY"]
            else:
                bone.shear_x, bone.shear_y = bd["shearX"], bd["shearY"]
        elif k in ("color", "twoColor"):
            slot = sk.slots[tl.target]
            slot.color = list(slot.data["color"])
            if k == "twoColor":
                slot.dark = list(slot.data["dark"])
        elif k == "deform":
            sk.slots[tl.target[0]].deform = []
        elif k == "attachment":
            slot = sk.slots[tl.target]
            name = slot.data["attachment"]
            sk.set_attachment(slot, sk.get_attachment(slot.index, name) if name is not None else None)
        elif k == "drawOrder":
            sk.draw_order = list(range(len(sk.slots)))
        else:
            ci = tl.target
            setup = sk.constraint_setup(ci)
            vals = sk.constraints[ci]["values"]
            if k == "ik":
                keys = ("mix", "softness", "bend", "compress", "stretch")
            elif k == "transform":
                keys = ("rotateMix", "translateMix", "scaleMix", "shearMix")
            elif k == "path_position":
                keys = ("position",)
            elif k == "path_spacing":
                keys = ("spacing",)
            else:
                keys = ("rotateMix", "translateMix")
            for key in keys:
                vals[key] = setup[key]

    # record -------------------------------------------------------------
    def record_tracks(self):
        out = []
        for E in self.tracks:
            if E is None:
                out.append(None)
                continue
            out.append({"animation": E.animation.name, "trackTime": E.trackTime,
                        "animationTime": E.animation_time(), "delay": E.delay,
                        "mixingFrom": E.mixingFrom.animation.name if E.mixingFrom else None,
                        "mixTime": E.mixTime, "mixDuration": E.mixDuration})
        return out


def run_scenario(folder, scenario):
    data = pm.SkeletonData(os.path.join(folder, scenario["skeleton"]))
    sk = pm.Skeleton(data)
    state = AnimationState(sk)
    steps = []
    for call_index, call in enumerate(scenario["calls"]):
        op = call[0]
        if op == "mix":
            state.mixes[(call[1], call[2])] = float(call[3])
        elif op == "set":
            state.set_animation(call[1], call[2], call[3])
        elif op == "add":
            state.add_animation(call[1], call[2], call[3], float(call[4]))
        elif op == "clear":
            state.clear_track(call[1])
        elif op == "clearAll":
            state.clear_tracks()
        elif op == "entryAlpha":
            state.tracks[call[1]].alpha = float(call[2])
        elif op == "entryTimeScale":
            state.tracks[call[1]].timeScale = float(call[2])
        elif op == "timeScale":
            state.timeScale = float(call[1])
        elif op == "skin":
            sk.set_skin(call[1])
        elif op == "flip":
            sk.flip_x, sk.flip_y = bool(call[1]), bool(call[2])
        elif op == "step":
            state.update(float(call[1]))
            state.apply()
            sk.update_world_transform()
            rec = sk.record()
            rec["call"] = call_index
            rec["delta"] = call[1]
            rec["reports"] = state.reports
            rec["tracks"] = state.record_tracks()
            state.reports = []
            steps.append(rec)
        else:
            raise ValueError(op)
    return steps


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "..", "data", "spine", "editor")
    with open(os.path.join(folder, "scenarios.json")) as f:
        scenarios = json.load(f)
    out = {"setup": {}, "scenarios": {}}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json") and name != "scenarios.json":
            out["setup"][name] = pm.setup_pose(os.path.join(folder, name))
    for sc in scenarios:
        out["scenarios"][sc["name"]] = {"skeleton": sc["skeleton"], "steps": run_scenario(folder, sc)}
    json.dump(out, sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
