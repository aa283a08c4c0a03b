#!/usr/bin/env python3
"""Playback of a DragonBones skeleton JSON in float64, from the "Playback"
rules of FORMAT.md alone.

Usage: playback_model.py SKELETON.json ARMATURE SCRIPT

SCRIPT: commands separated by ";":
  play:NAME[:PLAYTIMES]                 play by name (no fade, fades out all)
  fadeIn:NAME:TIME[:PLAYTIMES:LAYER:GROUP:MODE]
  adv:SECONDS                           one advance
  stop:NAME                             stop a state's playhead
  mask:NAME:BONE                        add a recursive bone mask to a state
  additive:NAME / weight:NAME:W         state settings
  dump                                  print the pose

Each dump prints "dump N", then per bone "bone NAME a b c d tx ty" (global
matrix, y down), per slot "display NAME INDEX",
"color NAME aM rM gM bM aO rO gO bO" and "deform NAME offsets..." (none:
no offsets), then "order all I..." (setup slot indices in draw order).
Play actions crossed by an action timeline play at the next advance.
"""
import json
import math
import sys


def mul(p, q):
    a1, b1, c1, d1, x1, y1 = p
    a2, b2, c2, d2, x2, y2 = q
    return (a1 * a2 + c1 * b2, b1 * a2 + d1 * b2, a1 * c2 + c1 * d2, b1 * c2 + d1 * d2,
            a1 * x2 + c1 * y2 + x1, b1 * x2 + d1 * y2 + y1)


def matrix(x, y, rot, skew, sx, sy):
    return (math.cos(rot) * sx, math.sin(rot) * sx, -math.sin(rot + skew) * sy, math.cos(rot + skew) * sy, x, y)


def clamp01(v):
    return min(1.0, max(0.0, v))


def short_turn(d):
    return d - 2 * math.pi * math.floor((d + math.pi) / (2 * math.pi))


def ease(frame, r):
    if "curve" in frame:
        c = frame["curve"]
        pts = [(0.0, 0.0)] + [(c[i], c[i + 1]) for i in range(0, len(c), 2)] + [(1.0, 1.0)]
        n = len(pts) - 1

        def bez(s, axis):
            return sum(math.comb(n, i) * (1 - s) ** (n - i) * s ** i * pts[i][axis] for i in range(n + 1))

        lo, hi = 0.0, 1.0
        for _ in range(20):
            mid = (lo + hi) / 2
            if bez(mid, 0) < r:
                lo = mid
            else:
                hi = mid
        return bez((lo + hi) / 2, 1)
    e = max(-1.0, min(1.0, frame["tweenEasing"]))
    return r + e * r * (1 - r)


def color_values(v):
    v = v or {}
    return [clamp01(v.get(k, 100) / 100.0) for k in ("aM", "rM", "gM", "bM")] + \
           [float(v.get(k, 0)) for k in ("aO", "rO", "gO", "bO")]


def frame_values(kind, f):
    if kind == "translateFrame":
        return [f.get("x", 0.0), f.get("y", 0.0)]
    if kind == "rotateFrame":
        return [math.radians(f.get("rotate", 0.0)), math.radians(f.get("skew", 0.0))]
    if kind == "scaleFrame":
        return [f.get("x", 1.0), f.get("y", 1.0)]
    if kind == "displayFrame":
        return [float(f.get("value", 0))]
    return color_values(f.get("value"))


def sample(kind, frames, p):
    pos, starts = 0, []
    for f in frames:
        starts.append(pos)
        pos += f.get("duration", 1)
    k = max(i for i in range(len(frames)) if starts[i] <= p)
    f = frames[k]
    a = frame_values(kind, f)
    dur = f.get("duration", 1)
    tweened = kind != "displayFrame" and ("curve" in f or "tweenEasing" in f)
    if not tweened or k + 1 >= len(frames) or dur == 0 or p >= starts[k] + dur:
        return a
    b = frame_values(kind, frames[k + 1])
    r = ease(f, (p - starts[k]) / dur)
    angles = 2 if kind == "rotateFrame" else 0
    out = []
    for i in range(len(a)):
        d = b[i] - a[i]
        if i < angles:
            d = short_turn(d)
        out.append(a[i] + d * r)
    return out


def weighted_pairs(mesh, bone_names):
    """Per (vertex, bone) pair of a weighted mesh in the tool's layout
    (weights, bonePose, slotPose): (bone name, x, y in the bone's bind
    space, weight, vertex index, the 2x2 linear map of an offset into that
    space)."""
    s = mesh["slotPose"]
    bp = mesh["bonePose"]
    inverse = {}
    for g in range(0, len(bp), 7):
        a, b, c, d, tx, ty = bp[g + 1:g + 7]
        det = a * d - b * c
        inverse[int(bp[g])] = (d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det)
    w, vs, cur, out = mesh["weights"], mesh["vertices"], 0, []
    for v in range(len(mesh["uvs"]) // 2):
        n = int(w[cur])
        cur += 1
        gx = s[0] * vs[2 * v] + s[2] * vs[2 * v + 1] + s[4]
        gy = s[1] * vs[2 * v] + s[3] * vs[2 * v + 1] + s[5]
        for _ in range(n):
            bi, wt = int(w[cur]), w[cur + 1]
            cur += 2
            i = inverse[bi]
            lx, ly = i[0] * gx + i[2] * gy + i[4], i[1] * gx + i[3] * gy + i[5]
            m = (i[0] * s[0] + i[2] * s[1], i[1] * s[0] + i[3] * s[1], i[0] * s[2] + i[2] * s[3],
                 i[1] * s[2] + i[3] * s[3])
            out.append((bone_names[bi], lx, ly, wt, v, m))
    return out


def pair_offsets(pairs, per_vertex):
    """A deform list per vertex turned into the runtime's list per pair."""
    out = []
    for _, _, _, _, v, m in pairs:
        ox, oy = per_vertex[2 * v], per_vertex[2 * v + 1]
        out += [m[0] * ox + m[2] * oy, m[1] * ox + m[3] * oy]
    return out


def deform_values(frame, count):
    out = [0.0] * count
    off = frame.get("offset", 0)
    for i, v in enumerate(frame.get("vertices", [])):
        out[off + i] = float(v)
    return out


def sample_deform(frames, p, count):
    pos, starts = 0, []
    for f in frames:
        starts.append(pos)
        pos += f.get("duration", 1)
    k = max(i for i in range(len(frames)) if starts[i] <= p)
    f = frames[k]
    a = deform_values(f, count)
    dur = f.get("duration", 1)
    if not ("curve" in f or "tweenEasing" in f) or k + 1 >= len(frames) or dur == 0 or p >= starts[k] + dur:
        return a
    b = deform_values(frames[k + 1], count)
    r = ease(f, (p - starts[k]) / dur)
    return [x + (y - x) * r for x, y in zip(a, b)]


class State:
    def __init__(self, anim, rate):
        self.anim = anim
        self.name = anim["name"]
        self.duration = anim.get("duration", 0) / rate
        self.play_times = anim.get("playTimes", 1)
        self.layer, self.group = 0, ""
        self.weight, self.additive = 1.0, False
        self.time, self.current, self.plays = 0.0, 0.0, 0
        self.playing = True
        self.fade_state, self.fade_total, self.fade_time, self.progress, self.fade_start = 0, 0.0, 0.0, 1.0, 0.0
        self.pause_on_fade_out = True
        self.mask = []
        self.rate = rate
        self.started = False

    def crossed_plays(self, t0, t1, first):
        """Play actions crossed while the playhead moves from t0 to t1."""
        out = []
        d = self.duration
        if d <= 0 or t1 < t0 or (t1 == t0 and not first):
            return out
        frames = self.anim.get("frame", [])
        starts, pos = [], 0
        for f in frames:
            starts.append(pos)
            pos += f.get("duration", 1)
        play = math.floor(t0 / d)
        while play <= math.floor(t1 / d):
            base = play * d
            for f, start in zip(frames, starts):
                at = base + start / self.rate
                if (at >= t0 if first else at > t0) and at <= t1:
                    out += [a["gotoAndPlay"] for a in f.get("actions", [])]
            if self.play_times > 0 and play + 1 >= self.play_times:
                break
            play += 1
        return out

    def fade_in(self, t):
        self.fade_total, self.fade_time = max(t, 0.0), 0.0
        self.fade_state, self.progress = (-1, 0.0) if t > 0 else (0, 1.0)

    def fade_out(self, t):
        t = max(t, 0.0)
        if self.fade_state > 0 and t >= self.fade_total - self.fade_time:
            return
        self.fade_state, self.fade_start, self.fade_total, self.fade_time = 1, self.progress, t, 0.0
        if t == 0:
            self.progress = 0.0

    def place(self):
        self.time = max(self.time, 0.0)
        if self.duration <= 0:
            self.current, self.plays = 0.0, max(self.play_times, 0)
        elif self.play_times > 0 and self.time >= self.duration * self.play_times:
            self.time = self.duration * self.play_times
            self.current, self.plays = self.duration, self.play_times
        else:
            self.plays = math.floor(self.time / self.duration)
            self.current = self.time - self.plays * self.duration

    def advance(self, dt):
        if self.fade_state != 0:
            self.fade_time += dt
            done = min(1.0, self.fade_time / self.fade_total) if self.fade_total > 0 else 1.0
            if self.fade_state < 0:
                self.progress = done
                if done >= 1.0:
                    self.fade_state = 0
            else:
                self.progress = self.fade_start * (1 - done)
        if self.playing and not (self.fade_state > 0 and self.pause_on_fade_out):
            first = not self.started
            self.started = True
            t0 = self.time
            self.time += dt * self.anim.get("scale", 1.0)
            self.place()
            return self.crossed_plays(t0, self.time, first)
        return []

    def animates(self, bone):
        return not self.mask or bone in self.mask


class Model:
    def __init__(self, skeleton, name):
        self.arm = next(a for a in skeleton["armature"] if a["name"] == name)
        self.rate = self.arm.get("frameRate", 0) or skeleton.get("frameRate", 24)
        self.anims = {a["name"]: a for a in self.arm.get("animation", [])}
        self.states = []
        self.pose = {b["name"]: [0.0, 0.0, 0.0, 0.0, 1.0, 1.0] for b in self.arm["bone"]}
        self.display = {s["name"]: s.get("displayIndex", 0) for s in self.arm.get("slot", [])}
        self.color = {s["name"]: color_values(s.get("color")) for s in self.arm.get("slot", [])}
        for c in self.color.values():
            c[4:] = [int(v) for v in c[4:]]
        self.slot_names = [s["name"] for s in self.arm.get("slot", [])]
        self.bone_names = [b["name"] for b in self.arm["bone"]]
        self.order = list(range(len(self.slot_names)))
        self.deform = {n: [] for n in self.slot_names}
        self.pending = []
        skins = self.arm.get("skin", [])
        self.skin = skins[0] if skins else {"slot": []}
        self.skin_name = self.skin.get("name", "default")

    def state(self, name):
        return next(s for s in reversed(self.states) if s.name == name)

    def fade_in_cmd(self, name, t, play_times=-1, layer=0, group="", mode=3):
        anim = self.anims[name]
        if not t >= 0:
            t = anim.get("fadeInTime", 0.0)
        for s in self.states:
            match = {1: s.layer == layer, 2: s.group == group, 3: s.layer == layer and s.group == group,
                     4: True, 5: True}.get(mode, False)
            if match:
                s.fade_out(t)
        st = State(anim, self.rate)
        if play_times >= 0:
            st.play_times = play_times
        st.layer, st.group = layer, group
        st.fade_in(t)
        idx = len(self.states)
        while idx > 0 and self.states[idx - 1].layer > layer:
            idx -= 1
        self.states.insert(idx, st)

    def advance(self, dt):
        pending, self.pending = self.pending, []
        for name in pending:
            self.fade_in_cmd(name, -1.0)
        for s in self.states:
            self.pending += s.advance(dt)
        self.states = [s for s in self.states if not (s.fade_state > 0 and s.progress <= 0)]
        self.apply()

    def timeline(self, st, group, target, kind):
        for t in st.anim.get(group, []):
            if t["name"] == target and t.get(kind):
                return t[kind]
        return None

    def apply(self):
        for b in self.arm["bone"]:
            name = b["name"]
            pose = [0.0] * 6
            remaining = 1.0
            layers = sorted({s.layer for s in self.states}, reverse=True)
            for layer in layers:
                group = [s for s in self.states if s.layer == layer]
                touching = [s for s in group
                            if any(self.timeline(s, "bone", name, k) for k in ("translateFrame", "rotateFrame",
                                                                               "scaleFrame")) and s.animates(name)]
                total = sum(s.weight * s.progress for s in touching if not s.additive)
                factor = remaining / total if total > remaining else 1.0
                for s in touching:
                    w = s.weight * s.progress * (1.0 if s.additive else factor)
                    p = s.current * self.rate
                    t = self.timeline(s, "bone", name, "translateFrame")
                    if t:
                        v = sample("translateFrame", t, p)
                        pose[0] += w * v[0]
                        pose[1] += w * v[1]
                    t = self.timeline(s, "bone", name, "rotateFrame")
                    if t:
                        v = sample("rotateFrame", t, p)
                        pose[2] += w * v[0]
                        pose[3] += w * v[1]
                    t = self.timeline(s, "bone", name, "scaleFrame")
                    if t:
                        v = sample("scaleFrame", t, p)
                        pose[4] += w * (v[0] - 1)
                        pose[5] += w * (v[1] - 1)
                remaining = max(0.0, remaining - total)
            self.pose[name] = pose[:4] + [1 + pose[4], 1 + pose[5]]
        for slot in self.arm.get("slot", []):
            name, bone = slot["name"], slot["parent"]
            for kind in ("displayFrame", "colorFrame"):
                control = None
                for s in reversed(self.states):
                    t = self.timeline(s, "slot", name, kind)
                    if t and s.fade_state <= 0 and s.animates(bone):
                        control = (s, t)
                        break
                if not control:
                    continue
                v = sample(kind, control[1], control[0].current * self.rate)
                if kind == "displayFrame":
                    self.display[name] = int(v[0])
                else:
                    self.color[name] = [clamp01(x) for x in v[:4]] + [math.floor(x + 0.5) for x in v[4:]]
            self.apply_deform(name, bone)
        self.apply_z_order()

    def shown(self, slot):
        entry = next((e for e in self.skin["slot"] if e["name"] == slot), None)
        i = self.display[slot]
        if entry is None or i < 0 or i >= len(entry["display"]):
            return None
        d = entry["display"][i]
        return d if d.get("type", "image") == "mesh" else None

    def apply_deform(self, slot, bone):
        mesh = self.shown(slot)
        self.deform[slot] = []
        if mesh is None:
            return
        count = len(mesh["uvs"])
        for s in reversed(self.states):
            if s.fade_state > 0 or not s.animates(bone):
                continue
            t = next((t for t in s.anim.get("ffd", []) if t["slot"] == slot and t["name"] == mesh["name"]
                      and t.get("skin", "default") == self.skin_name and t.get("frame")), None)
            if t:
                self.deform[slot] = sample_deform(t["frame"], s.current * self.rate, count)
                if "weights" in mesh:
                    self.deform[slot] = pair_offsets(weighted_pairs(mesh, self.bone_names), self.deform[slot])
                return

    def apply_z_order(self):
        for s in reversed(self.states):
            frames = s.anim.get("zOrder", {}).get("frame")
            if not frames or s.fade_state > 0:
                continue
            p, pos, frame = s.current * self.rate, 0, frames[0]
            for f in frames:
                if pos <= p:
                    frame = f
                pos += f.get("duration", 1)
            n = len(self.slot_names)
            order, placed = [None] * n, set()
            pairs = frame.get("zOrder", [])
            for i in range(0, len(pairs) - 1, 2):
                slot, at = pairs[i], pairs[i] + pairs[i + 1]
                if 0 <= slot < n and 0 <= at < n and slot not in placed and order[at] is None:
                    order[at] = slot
                    placed.add(slot)
            rest = iter([i for i in range(n) if i not in placed])
            self.order = [o if o is not None else next(rest) for o in order]
            return

    def bone_globals(self):
        out = {}
        for b in self.arm["bone"]:
            t = b.get("transform", {})
            q = self.pose[b["name"]]
            x, y = t.get("x", 0.0) + q[0], t.get("y", 0.0) + q[1]
            rot = math.radians(t.get("skY", 0.0)) + q[2]
            skew = math.radians(t.get("skX", 0.0)) - math.radians(t.get("skY", 0.0)) + q[3]
            local = matrix(x, y, rot, skew, t.get("scX", 1.0) * q[4], t.get("scY", 1.0) * q[5])
            parent = b.get("parent")
            if parent is None:
                out[b["name"]] = local
                continue
            p = out[parent]
            it, ir = b.get("inheritTranslation", True), b.get("inheritRotation", True)
            isc, irf = b.get("inheritScale", True), b.get("inheritReflection", True)
            if it and ir and isc:
                out[b["name"]] = mul(p, local)
                continue
            theta = math.atan2(p[1], p[0])
            c, s = math.cos(theta), math.sin(theta)
            u = (c * p[0] + s * p[1], 0.0, c * p[2] + s * p[3], -s * p[2] + c * p[3], 0.0, 0.0)
            if not isc:
                det = p[0] * p[3] - p[1] * p[2]
                u = (1.0, 0.0, 0.0, -1.0 if (irf and det < 0) else 1.0, 0.0, 0.0)
            r = (c, s, -s, c, 0.0, 0.0) if ir else (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
            lin = mul(mul(r, u), local[:4] + (0.0, 0.0))
            pos = (p[0] * x + p[2] * y + p[4], p[1] * x + p[3] * y + p[5]) if it else (x, y)
            out[b["name"]] = lin[:4] + pos
        return out


def run(model, script, dump=None):
    """Runs SCRIPT on MODEL; each "dump" calls dump(model)."""
    for command in filter(None, script.split(";")):
        op, *args = command.split(":")
        if op == "play":
            model.fade_in_cmd(args[0], 0.0, int(args[1]) if len(args) > 1 else -1, 0, "", 4)
        elif op == "fadeIn":
            t = float(args[0 + 1])
            rest = args[2:] + [None] * 4
            model.fade_in_cmd(args[0], t, int(rest[0]) if rest[0] else -1, int(rest[1]) if rest[1] else 0,
                              rest[2] or "", int(rest[3]) if rest[3] else 3)
        elif op == "adv":
            model.advance(float(args[0]))
        elif op == "stop":
            model.state(args[0]).playing = False
        elif op == "mask":
            names = {b["name"]: b.get("parent") for b in model.arm["bone"]}

            def under(n, top):
                while n is not None:
                    if n == top:
                        return True
                    n = names[n]
                return False
            st = model.state(args[0])
            st.mask += [n for n in names if under(n, args[1]) and n not in st.mask]
        elif op == "additive":
            model.state(args[0]).additive = True
        elif op == "weight":
            model.state(args[0]).weight = float(args[1])
        elif op == "dump" and dump:
            dump(model)
        elif op != "dump":
            sys.exit("unknown command " + command)


def main():
    skeleton = json.load(open(sys.argv[1]))
    model = Model(skeleton, sys.argv[2])
    dumps = [0]

    def dump(model):
        print("dump %d" % dumps[0])
        dumps[0] += 1
        for name, m in model.bone_globals().items():
            print("bone %s %s" % (name, " ".join(repr(v) for v in m)))
        for name, index in model.display.items():
            print("display %s %d" % (name, index))
        for name, c in model.color.items():
            print("color %s %s" % (name, " ".join(repr(float(v)) for v in c)))
        for name, d in model.deform.items():
            print("deform %s %s" % (name, " ".join(repr(v) for v in d)))
        print("order all %s" % " ".join(str(i) for i in model.order))

    run(model, sys.argv[3], dump)


if __name__ == "__main__":
    main()
