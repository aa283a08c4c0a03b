#!/usr/bin/env python3
"""Independent model of the skeleton pose, written from
engine/spine-runtime/FORMAT.md alone (float64, standard library only).

Reads an editor-shaped JSON skeleton (3.6, 3.7, 3.8), keeps a skeleton with
local, applied and world values per bone, and computes updateWorldTransform
with every transform mode, IK, transform and path constraints, in the order
FORMAT.md gives. Timeline sampling (frame choice and curves) lives here too;
how sampled values are mixed into the pose is editor_playback_model.py.
"""

import json
import math

DEG = 180.0 / math.pi


def cosd(x):
    return math.cos(x * math.pi / 180.0)


def sind(x):
    return math.sin(x * math.pi / 180.0)


def wrap180(r):
    return r - 360.0 * math.ceil(r / 360.0 - 0.5)


def wrap_pi(r):
    return r - 2 * math.pi * math.ceil(r / (2 * math.pi) - 0.5)


MODES = {"normal": 0, "onlyTranslation": 1, "noRotationOrReflection": 2,
         "noScale": 3, "noScaleOrReflection": 4}
NORMAL, ONLY_TRANSLATION, NO_ROT_REFL, NO_SCALE, NO_SCALE_REFL = range(5)
BLENDS = {"normal": 0, "additive": 1, "multiply": 2, "screen": 3}


def hex_color(text, digits):
    assert len(text) == digits, text
    return [int(text[i:i + 2], 16) / 255.0 for i in range(0, digits, 2)]


# ---------------------------------------------------------------- data

class Attachment:
    def __init__(self, key, obj, slot_index):
        self.type = obj.get("type", "region")
        self.name = obj.get("name", key)
        self.slot_index = slot_index
        self.color = hex_color(obj.get("color", "ffffffff"), 8)
        self.deform_source = self  # attachment whose deform timelines apply
        t = self.type
        if t in ("region", "mesh", "linkedmesh"):
            self.path = obj.get("path", self.name)
        if t == "region":
            self.x = obj.get("x", 0.0)
            self.y = obj.get("y", 0.0)
            self.rotation = obj.get("rotation", 0.0)
            self.scale_x = obj.get("scaleX", 1.0)
            self.scale_y = obj.get("scaleY", 1.0)
            self.width = obj.get("width", 0.0)
            self.height = obj.get("height", 0.0)
        elif t == "point":
            self.x = obj.get("x", 0.0)
            self.y = obj.get("y", 0.0)
            self.rotation = obj.get("rotation", 0.0)
        elif t == "linkedmesh":
            self.parent_name = obj["parent"]
            self.parent_skin = obj.get("skin", "default")
            self.inherit_deform = obj.get("deform", True)
        if t == "mesh":
            uvs = obj["uvs"]
            n = len(uvs) // 2
            self.read_vertices(obj["vertices"], n, len(obj["vertices"]) > len(uvs))
        elif t in ("boundingbox", "path", "clipping"):
            n = obj["vertexCount"]
            self.read_vertices(obj["vertices"], n, len(obj["vertices"]) != 2 * n)
        if t == "path":
            self.closed = obj.get("closed", False)
            self.constant_speed = obj.get("constantSpeed", True)
            self.lengths = list(obj.get("lengths", []))

    def read_vertices(self, values, n, weighted):
        self.vertex_count = n
        self.weighted = weighted
        if not weighted:
            self.vertices = [float(v) for v in values]
            self.weights = None
            self.deform_length = 2 * n
        else:
            self.weights = []
            i = 0
            count = 0
            for _ in range(n):
                k = int(values[i])
                i += 1
                vertex = []
                for _ in range(k):
                    vertex.append((int(values[i]), float(values[i + 1]),
                                   float(values[i + 2]), float(values[i + 3])))
                    i += 4
                count += k
                self.weights.append(vertex)
            assert i == len(values)
            self.vertices = None
            self.deform_length = 2 * count

    def setup_deform(self):
        """Setup positions (unweighted) or zero offsets (weighted)."""
        if self.weighted:
            return [0.0] * self.deform_length
        return list(self.vertices)


class Skin:
    def __init__(self, name):
        self.name = name
        self.attachments = {}  # (slot index, name) -> Attachment
        self.bones = set()
        self.constraints = set()


class Animation:
    def __init__(self, name):
        self.name = name
        self.timelines = []
        self.events = []  # event frames in frame order
        self.duration = 0.0


class Timeline:
    """kind, target, frames: list of dicts with time, v (numbers), curve."""

    def __init__(self, kind, target, frames):
        self.kind = kind
        self.target = target
        self.frames = frames

    def prop(self):
        k = self.kind
        if k in ("color", "twoColor"):
            return ("color", self.target)
        if k == "deform":
            return ("deform", self.target[0])
        if k == "drawOrder":
            return ("drawOrder",)
        return (k, self.target)


def read_curve(frame, v38):
    c = frame.get("curve")
    if c is None:
        return None
    if c == "stepped":
        return "stepped"
    if v38:
        assert isinstance(c, (int, float)), "3.8 curve must be a number"
        return (float(c), float(frame.get("c2", 0.0)), float(frame.get("c3", 1.0)),
                float(frame.get("c4", 1.0)))
    assert isinstance(c, list) and len(c) == 4, "3.6/3.7 curve must be a list"
    return tuple(float(x) for x in c)


class SkeletonData:
    def __init__(self, path):
        with open(path) as f:
            root = json.load(f)
        ver = root["skeleton"]["spine"]
        major, minor = ver.split(".")[0:2]
        assert major == "3" and minor[:1] in "678" and minor.isdigit() and int(minor) in (6, 7, 8), ver
        self.v38 = int(minor) == 8
        self.bones = []
        self.bone_index = {}
        for b in root["bones"]:
            bd = {
                "name": b["name"],
                "parent": self.bone_index[b["parent"]] if "parent" in b else None,
                "length": b.get("length", 0.0), "x": b.get("x", 0.0), "y": b.get("y", 0.0),
                "rotation": b.get("rotation", 0.0), "scaleX": b.get("scaleX", 1.0),
                "scaleY": b.get("scaleY", 1.0), "shearX": b.get("shearX", 0.0),
                "shearY": b.get("shearY", 0.0),
                "mode": MODES[b.get("transform", "normal")], "skin": b.get("skin", False),
            }
            self.bone_index[bd["name"]] = len(self.bones)
            self.bones.append(bd)
        self.slots = []
        self.slot_index = {}
        for s in root.get("slots", []):
            sd = {
                "name": s["name"], "bone": self.bone_index[s["bone"]],
                "color": hex_color(s.get("color", "ffffffff"), 8),
                "dark": hex_color(s["dark"], 6) if "dark" in s else None,
                "attachment": s.get("attachment"), "blend": BLENDS[s.get("blend", "normal")],
            }
            self.slot_index[sd["name"]] = len(self.slots)
            self.slots.append(sd)
        # Constraints: kind rank IK 0, transform 1, path 2 breaks ties of order.
        self.constraints = []
        self.constraint_index = {}
        for rank, key in enumerate(("ik", "transform", "path")):
            for file_i, c in enumerate(root.get(key, [])):
                cd = {"kind": key, "name": c["name"], "order": c.get("order", 0),
                      "rank": rank, "file": file_i, "skin": c.get("skin", False),
                      "bones": [self.bone_index[n] for n in c["bones"]]}
                if key == "ik":
                    cd.update(target=self.bone_index[c["target"]], mix=c.get("mix", 1.0),
                              softness=c.get("softness", 0.0),
                              bend=1 if c.get("bendPositive", True) else -1,
                              compress=c.get("compress", False), stretch=c.get("stretch", False),
                              uniform=c.get("uniform", False))
                elif key == "transform":
                    cd.update(target=self.bone_index[c["target"]],
                              rotation=c.get("rotation", 0.0), x=c.get("x", 0.0), y=c.get("y", 0.0),
                              scaleX=c.get("scaleX", 0.0), scaleY=c.get("scaleY", 0.0),
                              shearY=c.get("shearY", 0.0),
                              rotateMix=c.get("rotateMix", 1.0), translateMix=c.get("translateMix", 1.0),
                              scaleMix=c.get("scaleMix", 1.0), shearMix=c.get("shearMix", 1.0),
                              local=c.get("local", False), relative=c.get("relative", False))
                else:
                    cd.update(target=self.slot_index[c["target"]],
                              positionMode=c.get("positionMode", "percent"),
                              spacingMode=c.get("spacingMode", "length"),
                              rotateMode=c.get("rotateMode", "tangent"),
                              rotation=c.get("rotation", 0.0), position=c.get("position", 0.0),
                              spacing=c.get("spacing", 0.0),
                              rotateMix=c.get("rotateMix", 1.0), translateMix=c.get("translateMix", 1.0))
                self.constraint_index[cd["name"]] = len(self.constraints)
                self.constraints.append(cd)
        self.order = sorted(range(len(self.constraints)),
                            key=lambda i: (self.constraints[i]["order"], self.constraints[i]["rank"],
                                           self.constraints[i]["file"]))
        self.skins = {}
        skins = root.get("skins", [] if self.v38 else {})
        if self.v38:
            assert isinstance(skins, list)
            for s in skins:
                skin = Skin(s["name"])
                self.read_skin_attachments(skin, s.get("attachments", {}))
                skin.bones = {self.bone_index[n] for n in s.get("bones", [])}
                for key in ("ik", "transform", "path"):
                    for n in s.get(key, []):
                        skin.constraints.add(self.constraint_index[n])
                self.skins[skin.name] = skin
        else:
            assert isinstance(skins, dict)
            for name, atts in skins.items():
                skin = Skin(name)
                self.read_skin_attachments(skin, atts)
                self.skins[name] = skin
        # Linked meshes share their parent's vertices.
        for skin in self.skins.values():
            for (si, _), att in skin.attachments.items():
                if att.type == "linkedmesh":
                    parent = self.skins[att.parent_skin].attachments[(si, att.parent_name)]
                    assert parent.type == "mesh"
                    att.type = "mesh"
                    att.linked_parent = parent
                    att.vertex_count = parent.vertex_count
                    att.weighted = parent.weighted
                    att.vertices = parent.vertices
                    att.weights = parent.weights
                    att.deform_length = parent.deform_length
                    if att.inherit_deform:
                        att.deform_source = parent.deform_source
        self.events = {}
        for name, e in root.get("events", {}).items():
            self.events[name] = {"int": e.get("int", 0), "float": e.get("float", 0.0),
                                 "string": e.get("string", ""), "audio": e.get("audio"),
                                 "volume": e.get("volume", 1.0), "balance": e.get("balance", 0.0)}
        self.animations = {}
        for name, a in root.get("animations", {}).items():
            self.animations[name] = self.read_animation(name, a)

    def read_skin_attachments(self, skin, atts):
        for slot_name, entries in atts.items():
            si = self.slot_index[slot_name]
            for key, obj in entries.items():
                skin.attachments[(si, key)] = Attachment(key, obj, si)

    def read_animation(self, name, a):
        anim = Animation(name)
        v38 = self.v38
        times = []

        def frames_of(raw, values, continuous=True):
            out = []
            for f in raw:
                fr = {"time": float(f.get("time", 0.0)), "v": values(f),
                      "curve": read_curve(f, v38) if continuous else None, "raw": f}
                out.append(fr)
                times.append(fr["time"])
            return out

        for bone_name, tls in a.get("bones", {}).items():
            bi = self.bone_index[bone_name]
            for kind, raw in tls.items():
                if kind == "rotate":
                    vals = lambda f: [f.get("angle", 0.0)]
                elif kind == "scale":
                    vals = lambda f: [f.get("x", 1.0), f.get("y", 1.0)]
                elif kind in ("translate", "shear"):
                    vals = lambda f: [f.get("x", 0.0), f.get("y", 0.0)]
                else:
                    raise ValueError(kind)
                anim.timelines.append(Timeline(kind, bi, frames_of(raw, vals)))
        for slot_name, tls in a.get("slots", {}).items():
            si = self.slot_index[slot_name]
            for kind, raw in tls.items():
                if kind == "attachment":
                    fr = frames_of(raw, lambda f: f.get("name"), False)
                elif kind == "color":
                    fr = frames_of(raw, lambda f: hex_color(f["color"], 8))
                elif kind == "twoColor":
                    fr = frames_of(raw, lambda f: hex_color(f["light"], 8) + hex_color(f["dark"], 6))
                else:
                    raise ValueError(kind)
                anim.timelines.append(Timeline(kind, si, fr))
        for cname, raw in a.get("ik", {}).items():
            ci = self.constraint_index[cname]
            fr = frames_of(raw, lambda f: [f.get("mix", 1.0), f.get("softness", 0.0)])
            for f in fr:
                f["bend"] = 1 if f["raw"].get("bendPositive", True) else -1
                f["compress"] = f["raw"].get("compress", False)
                f["stretch"] = f["raw"].get("stretch", False)
            anim.timelines.append(Timeline("ik", ci, fr))
        for cname, raw in a.get("transform", {}).items():
            ci = self.constraint_index[cname]
            anim.timelines.append(Timeline("transform", ci, frames_of(raw, lambda f: [
                f.get("rotateMix", 1.0), f.get("translateMix", 1.0),
                f.get("scaleMix", 1.0), f.get("shearMix", 1.0)])))
        for cname, tls in a.get("paths", {}).items():
            ci = self.constraint_index[cname]
            for kind, raw in tls.items():
                if kind == "position":
                    vals = lambda f: [f.get("position", 0.0)]
                elif kind == "spacing":
                    vals = lambda f: [f.get("spacing", 0.0)]
                elif kind == "mix":
                    vals = lambda f: [f.get("rotateMix", 1.0), f.get("translateMix", 1.0)]
                else:
                    raise ValueError(kind)
                anim.timelines.append(Timeline("path_" + kind, ci, frames_of(raw, vals)))
        for skin_name, slots in a.get("deform", {}).items():
            skin = self.skins[skin_name]
            for slot_name, atts in slots.items():
                si = self.slot_index[slot_name]
                for att_name, raw in atts.items():
                    att = skin.attachments[(si, att_name)]

                    def vals(f, att=att):
                        arr = att.setup_deform()
                        off = int(f.get("offset", 0))
                        for j, x in enumerate(f.get("vertices", [])):
                            arr[off + j] += x if not att.weighted else 0.0
                            if att.weighted:
                                arr[off + j] = float(x)
                        return arr
                    anim.timelines.append(Timeline("deform", (si, att), frames_of(raw, vals)))
        if "events" in a:
            for f in a["events"]:
                data = self.events[f["name"]]
                ev = {"time": float(f.get("time", 0.0)), "name": f["name"],
                      "int": f.get("int", data["int"]), "float": f.get("float", data["float"]),
                      "string": f.get("string", data["string"]),
                      "volume": f.get("volume", data["volume"]),
                      "balance": f.get("balance", data["balance"]), "audio": data["audio"]}
                anim.events.append(ev)
                times.append(ev["time"])
        if "drawOrder" in a:
            n = len(self.slots)
            fr = []
            for f in a["drawOrder"]:
                order = None
                if "offsets" in f:
                    order = [-1] * n
                    unchanged = []
                    orig = 0
                    for o in f["offsets"]:
                        si = self.slot_index[o["slot"]]
                        while orig != si:
                            unchanged.append(orig)
                            orig += 1
                        order[orig + o["offset"]] = orig
                        orig += 1
                    while orig < n:
                        unchanged.append(orig)
                        orig += 1
                    for i in range(n - 1, -1, -1):
                        if order[i] == -1:
                            order[i] = unchanged.pop()
                fr.append({"time": float(f.get("time", 0.0)), "v": order, "curve": None})
                times.append(fr[-1]["time"])
            anim.timelines.append(Timeline("drawOrder", None, fr))
        anim.duration = max(times) if times else 0.0
        return anim


# ---------------------------------------------------------------- sampling

def bezier_y(cx1, cy1, cx2, cy2, p):
    """y of the unit bezier where its x equals p (x monotonic in s)."""
    def bx(s):
        u = 1 - s
        return 3 * u * u * s * cx1 + 3 * u * s * s * cx2 + s * s * s

    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if bx(mid) < p:
            lo = mid
        else:
            hi = mid
    s = (lo + hi) / 2
    u = 1 - s
    return 3 * u * u * s * cy1 + 3 * u * s * s * cy2 + s * s * s


def frame_index(frames, t):
    """Index of the last frame at or before t, or -1 before the first."""
    idx = -1
    for i, f in enumerate(frames):
        if f["time"] <= t:
            idx = i
        else:
            break
    return idx


def sample(frames, t):
    """(frame index, values) of a continuous timeline at t; (-1, None) before it."""
    i = frame_index(frames, t)
    if i < 0:
        return -1, None
    if i == len(frames) - 1:
        return i, list(frames[i]["v"])
    f0, f1 = frames[i], frames[i + 1]
    span = f1["time"] - f0["time"]
    p = 0.0 if span == 0 else (t - f0["time"]) / span
    c = f0["curve"]
    if c == "stepped":
        p = 0.0
    elif c is not None:
        p = bezier_y(c[0], c[1], c[2], c[3], p)
    return i, [a + (b - a) * p for a, b in zip(f0["v"], f1["v"])]


# ---------------------------------------------------------------- skeleton

class Bone:
    def __init__(self, data, index):
        self.data = data
        self.index = index
        self.parent = None
        self.world = None  # (a, b, c, d, wx, wy); None until first computed

    def set_to_setup(self):
        d = self.data
        self.x, self.y, self.rotation = d["x"], d["y"], d["rotation"]
        self.scale_x, self.scale_y = d["scaleX"], d["scaleY"]
        self.shear_x, self.shear_y = d["shearX"], d["shearY"]


class Slot:
    def __init__(self, data, index):
        self.data = data
        self.index = index


class Skeleton:
    def __init__(self, data):
        self.data = data
        self.bones = [Bone(bd, i) for i, bd in enumerate(data.bones)]
        for b in self.bones:
            if b.data["parent"] is not None:
                b.parent = self.bones[b.data["parent"]]
        self.slots = [Slot(sd, i) for i, sd in enumerate(data.slots)]
        self.constraints = [dict(values={}) for _ in data.constraints]
        self.skin = None
        self.flip_x = self.flip_y = False
        self.x = self.y = 0.0
        self.set_to_setup_pose()

    # setup ------------------------------------------------------------
    def set_to_setup_pose(self):
        for b in self.bones:
            b.set_to_setup()
        for ci, cd in enumerate(self.data.constraints):
            self.constraints[ci]["values"] = self.constraint_setup(ci)
        for s in self.slots:
            self.slot_to_setup(s)
        self.draw_order = list(range(len(self.slots)))

    def constraint_setup(self, ci):
        cd = self.data.constraints[ci]
        if cd["kind"] == "ik":
            keys = ("mix", "softness", "bend", "compress", "stretch")
        elif cd["kind"] == "transform":
            keys = ("rotateMix", "translateMix", "scaleMix", "shearMix")
        else:
            keys = ("position", "spacing", "rotateMix", "translateMix")
        return {k: cd[k] for k in keys}

    def slot_to_setup(self, s):
        s.color = list(s.data["color"])
        s.dark = list(s.data["dark"]) if s.data["dark"] is not None else None
        s.deform = []
        name = s.data["attachment"]
        s.attachment = self.get_attachment(s.index, name) if name is not None else None

    def set_attachment(self, s, att):
        """FORMAT.md, "Skin change": another attachment empties the deform."""
        if att is not s.attachment:
            s.attachment = att
            s.deform = []

    # skins ------------------------------------------------------------
    def get_attachment(self, slot_index, name):
        if self.skin is not None:
            a = self.skin.attachments.get((slot_index, name))
            if a is not None:
                return a
        d = self.data.skins.get("default")
        if d is not None:
            return d.attachments.get((slot_index, name))
        return None

    def set_skin(self, name):
        new = self.data.skins[name] if name is not None else None
        if new is None:
            self.skin = None
            return
        if self.skin is not None:
            old = self.skin
            for s in self.slots:
                for (si, key), att in old.attachments.items():
                    if si == s.index and att is s.attachment:
                        a = new.attachments.get((si, key))
                        if a is not None:
                            self.set_attachment(s, a)
                        break
        else:
            for s in self.slots:
                name0 = s.data["attachment"]
                if name0 is not None:
                    a = new.attachments.get((s.index, name0))
                    if a is not None:
                        self.set_attachment(s, a)
        self.skin = new

    # activity ---------------------------------------------------------
    def active_bones(self):
        listed = set()
        if self.skin is not None:
            for bi in self.skin.bones:
                b = self.bones[bi]
                while b is not None:
                    listed.add(b.index)
                    b = b.parent
        active = []
        for b in self.bones:
            ok = (not b.data["skin"]) or b.index in listed
            if b.parent is not None and not active[b.parent.index]:
                ok = False
            active.append(ok)
        return active

    def constraint_active(self, ci, active):
        cd = self.data.constraints[ci]
        if cd["skin"] and (self.skin is None or ci not in self.skin.constraints):
            return False
        if cd["kind"] == "path":
            tb = self.data.slots[cd["target"]]["bone"]
        else:
            tb = cd["target"]
        return active[tb] and all(active[b] for b in cd["bones"])

    # world ------------------------------------------------------------
    def flips(self):
        return (-1.0 if self.flip_x else 1.0), (-1.0 if self.flip_y else 1.0)

    def parent_matrix(self, bone):
        if bone.parent is None:
            fx, fy = self.flips()
            return fx, 0.0, 0.0, fy, self.x, self.y
        return bone.parent.world

    def W(self, bone, x, y, r, sx, sy, hx, hy):
        bone.ax, bone.ay, bone.arotation = x, y, r
        bone.ascale_x, bone.ascale_y, bone.ashear_x, bone.ashear_y = sx, sy, hx, hy
        fx, fy = self.flips()
        pa, pb, pc, pd, pwx, pwy = self.parent_matrix(bone)
        mode = NORMAL if bone.parent is None else bone.data["mode"]
        wx = pa * x + pb * y + pwx
        wy = pc * x + pd * y + pwy
        if mode in (NORMAL, ONLY_TRANSLATION):
            la = cosd(r + hx) * sx
            lb = cosd(r + 90 + hy) * sy
            lc = sind(r + hx) * sx
            ld = sind(r + 90 + hy) * sy
            if mode == NORMAL:
                a = pa * la + pb * lc
                b = pa * lb + pb * ld
                c = pc * la + pd * lc
                d = pc * lb + pd * ld
            else:
                a, b, c, d = la * fx, lb * fx, lc * fy, ld * fy
        elif mode == NO_ROT_REFL:
            s = pa * pa + pc * pc
            if s > 0.0001:
                s = abs(pa * pd - pb * pc) / s
                qa = pa * fx
                qc = pc * fy
                qb = qc * s
                qd = qa * s
                prx = DEG * math.atan2(qc, qa)
            else:
                qa = qc = 0.0
                qb = pb
                qd = pd
                prx = 90 - DEG * math.atan2(pd, pb)
            rx = r + hx - prx
            ry = r + hy - prx + 90
            la = cosd(rx) * sx
            lb = cosd(ry) * sy
            lc = sind(rx) * sx
            ld = sind(ry) * sy
            a = (qa * la - qb * lc) * fx
            b = (qa * lb - qb * ld) * fx
            c = (qc * la + qd * lc) * fy
            d = (qc * lb + qd * ld) * fy
        else:
            za = (pa * cosd(r) + pb * sind(r)) * fx
            zc = (pc * cosd(r) + pd * sind(r)) * fy
            s = math.hypot(za, zc)
            if s > 0.00001:
                za /= s
                zc /= s
            s = math.hypot(za, zc)
            if mode == NO_SCALE and ((pa * pd - pb * pc < 0) != (fx * fy < 0)):
                s = -s
            q = math.pi / 2 + math.atan2(zc, za)
            zb = math.cos(q) * s
            zd = math.sin(q) * s
            la = cosd(hx) * sx
            lb = cosd(90 + hy) * sy
            lc = sind(hx) * sx
            ld = sind(90 + hy) * sy
            a = (za * la + zb * lc) * fx
            b = (za * lb + zb * ld) * fx
            c = (zc * la + zd * lc) * fy
            d = (zc * lb + zd * ld) * fy
        bone.world = (a, b, c, d, wx, wy)

    def W_local(self, bone):
        self.W(bone, bone.x, bone.y, bone.rotation, bone.scale_x, bone.scale_y,
               bone.shear_x, bone.shear_y)

    def applied_from_world(self, bone):
        pa, pb, pc, pd, pwx, pwy = self.parent_matrix(bone)
        a, b, c, d, wx, wy = bone.world
        pid = 1.0 / (pa * pd - pb * pc)
        dx, dy = wx - pwx, wy - pwy
        bone.ax = (dx * pd - dy * pb) * pid
        bone.ay = (dy * pa - dx * pc) * pid
        ia, ib, ic, idd = pid * pd, pid * pb, pid * pc, pid * pa
        ra = ia * a - ib * c
        rb = ia * b - ib * d
        rc = idd * c - ic * a
        rd = idd * d - ic * b
        bone.ashear_x = 0.0
        bone.ascale_x = math.hypot(ra, rc)
        if bone.ascale_x > 0.0001:
            det = ra * rd - rb * rc
            bone.ascale_y = det / bone.ascale_x
            bone.ashear_y = DEG * math.atan2(ra * rb + rc * rd, det)
            bone.arotation = DEG * math.atan2(rc, ra)
        else:
            bone.ascale_x = 0.0
            bone.ascale_y = math.hypot(rb, rd)
            bone.ashear_y = 0.0
            bone.arotation = 90 - DEG * math.atan2(rd, rb)

    def descends_from(self, bone, changed):
        p = bone.parent
        while p is not None:
            if p.index in changed:
                return True
            p = p.parent
        return False

    def update_world_transform(self):
        active = self.active_bones()
        for b in self.bones:
            if active[b.index]:
                self.W_local(b)
        for ci in self.data.order:
            if not self.constraint_active(ci, active):
                continue
            kind = self.data.constraints[ci]["kind"]
            if kind == "ik":
                changed = self.apply_ik(ci)
            elif kind == "transform":
                changed = self.apply_transform(ci)
            else:
                changed = self.apply_path(ci)
            if changed:
                for b in self.bones:
                    if active[b.index] and b.index not in changed and self.descends_from(b, changed):
                        self.W_local(b)
        self.active = active

    # IK ---------------------------------------------------------------
    def apply_ik(self, ci):
        cd = self.data.constraints[ci]
        v = self.constraints[ci]["values"]
        alpha = v["mix"]
        if alpha == 0:
            return set()
        t = self.bones[cd["target"]]
        tx, ty = t.world[4], t.world[5]
        bones = [self.bones[i] for i in cd["bones"]]
        if len(bones) == 1:
            self.ik_one(bones[0], tx, ty, v["compress"], v["stretch"], cd["uniform"], alpha)
        else:
            self.ik_two(bones[0], bones[1], tx, ty, v["bend"], v["stretch"], v["softness"], alpha)
        return set(cd["bones"])

    def ik_one(self, B, tx, ty, compress, stretch, uniform, alpha):
        pa, pb, pc, pd, pwx, pwy = self.parent_matrix(B)
        mode = NORMAL if B.parent is None else B.data["mode"]
        bw = B.world
        rot = -B.ashear_x - B.arotation
        if mode == ONLY_TRANSLATION:
            dx, dy = tx - bw[4], ty - bw[5]
        else:
            if mode == NO_ROT_REFL:
                rot += DEG * math.atan2(pc, pa)
                ps = abs(pa * pd - pb * pc) / (pa * pa + pc * pc)
                pb = -pc * ps
                pd = pa * ps
            x, y = tx - pwx, ty - pwy
            det = pa * pd - pb * pc
            dx = (x * pd - y * pb) / det - B.ax
            dy = (y * pa - x * pc) / det - B.ay
        rot += DEG * math.atan2(dy, dx)
        if B.ascale_x < 0:
            rot += 180
        if rot > 180:
            rot -= 360
        elif rot < -180:
            rot += 360
        sx, sy = B.ascale_x, B.ascale_y
        if compress or stretch:
            if mode in (NO_SCALE, NO_SCALE_REFL):
                dx, dy = tx - bw[4], ty - bw[5]
            ln = B.data["length"] * sx
            dist = math.hypot(dx, dy)
            if ((compress and dist < ln) or (stretch and dist > ln)) and ln > 0.0001:
                s = (dist / ln - 1) * alpha + 1
                sx *= s
                if uniform:
                    sy *= s
        self.W(B, B.ax, B.ay, B.arotation + rot * alpha, sx, sy, B.ashear_x, B.ashear_y)

    def ik_two(self, P, C, tx, ty, bend, stretch, softness, alpha):
        px, py, psx, psy = P.ax, P.ay, P.ascale_x, P.ascale_y
        sx = psx
        csx = C.ascale_x
        p_rot = P.arotation
        c_ax, c_ay, c_rot = C.ax, C.ay, C.arotation
        c_sx, c_sy, c_hx, c_hy = C.ascale_x, C.ascale_y, C.ashear_x, C.ashear_y
        if psx < 0:
            psx = -psx
            os1 = 180.0
            s2 = -1
        else:
            os1 = 0.0
            s2 = 1
        if psy < 0:
            psy = -psy
            s2 = -s2
        if csx < 0:
            csx = -csx
            os2 = 180.0
        else:
            os2 = 0.0
        cx = c_ax
        a, b, c, d = P.world[0:4]
        u = abs(psx - psy) <= 0.0001
        if not u:
            cy = 0.0
            cwx = a * cx + P.world[4]
            cwy = c * cx + P.world[5]
        else:
            cy = c_ay
            cwx = a * cx + b * cy + P.world[4]
            cwy = c * cx + d * cy + P.world[5]
        a, b, c, d, pwx, pwy = self.parent_matrix(P)
        pid = 1.0 / (a * d - b * c)
        x, y = cwx - pwx, cwy - pwy
        dx = (x * d - y * b) * pid - px
        dy = (y * a - x * c) * pid - py
        l1 = math.hypot(dx, dy)
        l2 = C.data["length"] * csx
        if l1 < 0.0001:
            self.ik_one(P, tx, ty, False, stretch, False, alpha)
            self.W(C, cx, cy, 0.0, c_sx, c_sy, c_hx, c_hy)
            return
        x, y = tx - pwx, ty - pwy
        ttx = (x * d - y * b) * pid - px
        tty = (y * a - x * c) * pid - py
        dd = ttx * ttx + tty * tty
        if softness != 0:
            sft = softness * psx * (csx + 1) / 2
            td = math.sqrt(dd)
            sd = td - l1 - l2 * psy + sft
            if sd > 0:
                p = min(1.0, sd / (2 * sft)) - 1
                p = (sd - sft * (1 - p * p)) / td
                ttx -= p * ttx
                tty -= p * tty
                dd = ttx * ttx + tty * tty
        if u:
            l2 *= psy
            cs = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2)
            if cs < -1:
                cs = -1.0
            elif cs > 1:
                cs = 1.0
                if stretch:
                    sx *= (math.sqrt(dd) / (l1 + l2) - 1) * alpha + 1
            a2 = math.acos(cs) * bend
            A = l1 + l2 * cs
            Bv = l2 * math.sin(a2)
            a1 = math.atan2(tty * A - ttx * Bv, ttx * A + tty * Bv)
        else:
            A = psx * l2
            Bv = psy * l2
            aa, bb = A * A, Bv * Bv
            ta = math.atan2(tty, ttx)
            c0 = bb * l1 * l1 + aa * dd - aa * bb
            c1 = -2 * bb * l1
            c2 = bb - aa
            disc = c1 * c1 - 4 * c2 * c0
            solved = False
            if disc >= 0:
                q = math.sqrt(disc)
                if c1 < 0:
                    q = -q
                q = -(c1 + q) / 2
                r0 = q / c2
                r1 = c0 / q
                r = r0 if abs(r0) < abs(r1) else r1
                if r * r <= dd:
                    yy = math.sqrt(dd - r * r) * bend
                    a1 = ta - math.atan2(yy, r)
                    a2 = math.atan2(yy / psy, (r - l1) / psx)
                    solved = True
            if not solved:
                min_angle, min_x = math.pi, l1 - A
                min_dist, min_y = min_x * min_x, 0.0
                max_angle, max_x = 0.0, l1 + A
                max_dist, max_y = max_x * max_x, 0.0
                k = -A * l1 / (aa - bb)
                if -1 <= k <= 1:
                    k = math.acos(k)
                    xx = A * math.cos(k) + l1
                    yk = Bv * math.sin(k)
                    dk = xx * xx + yk * yk
                    if dk < min_dist:
                        min_angle, min_dist, min_x, min_y = k, dk, xx, yk
                    if dk > max_dist:
                        max_angle, max_dist, max_x, max_y = k, dk, xx, yk
                if dd <= (min_dist + max_dist) / 2:
                    a1 = ta - math.atan2(min_y * bend, min_x)
                    a2 = min_angle * bend
                else:
                    a1 = ta - math.atan2(max_y * bend, max_x)
                    a2 = max_angle * bend
        os_ = math.atan2(cy, cx) * s2
        a1 = (a1 - os_) * DEG + os1 - p_rot
        if a1 > 180:
            a1 -= 360
        elif a1 < -180:
            a1 += 360
        self.W(P, px, py, p_rot + a1 * alpha, sx, P.ascale_y, 0.0, 0.0)
        a2 = ((a2 + os_) * DEG - c_hx) * s2 + os2 - c_rot
        if a2 > 180:
            a2 -= 360
        elif a2 < -180:
            a2 += 360
        self.W(C, cx, cy, c_rot + a2 * alpha, c_sx, c_sy, c_hx, c_hy)

    # transform --------------------------------------------------------
    def apply_transform(self, ci):
        cd = self.data.constraints[ci]
        v = self.constraints[ci]["values"]
        rm, tm, sm, hm = v["rotateMix"], v["translateMix"], v["scaleMix"], v["shearMix"]
        if rm == 0 and tm == 0 and sm == 0 and hm == 0:
            return set()
        T = self.bones[cd["target"]]
        o_r, ox, oy = cd["rotation"], cd["x"], cd["y"]
        osx, osy, osh = cd["scaleX"], cd["scaleY"], cd["shearY"]
        bones = [self.bones[i] for i in cd["bones"]]
        if not cd["local"]:
            ta, tb, tc, td, twx, twy = T.world
            k = math.pi / 180 if ta * td - tb * tc > 0 else -math.pi / 180
            ro, rs = o_r * k, osh * k
            for B in bones:
                a, b, c, d, wx, wy = B.world
                if rm != 0:
                    if not cd["relative"]:
                        r = wrap_pi(math.atan2(tc, ta) - math.atan2(c, a) + ro) * rm
                    else:
                        r = wrap_pi(math.atan2(tc, ta) + ro) * rm
                    cr, sr = math.cos(r), math.sin(r)
                    a, b, c, d = cr * a - sr * c, cr * b - sr * d, sr * a + cr * c, sr * b + cr * d
                if tm != 0:
                    lx = ta * ox + tb * oy + twx
                    ly = tc * ox + td * oy + twy
                    if not cd["relative"]:
                        wx += (lx - wx) * tm
                        wy += (ly - wy) * tm
                    else:
                        wx += lx * tm
                        wy += ly * tm
                if sm > 0:
                    if not cd["relative"]:
                        s = math.hypot(a, c)
                        if s > 0.00001:
                            s = (s + (math.hypot(ta, tc) - s + osx) * sm) / s
                            a *= s
                            c *= s
                        s = math.hypot(b, d)
                        if s > 0.00001:
                            s = (s + (math.hypot(tb, td) - s + osy) * sm) / s
                            b *= s
                            d *= s
                    else:
                        s = (math.hypot(ta, tc) - 1 + osx) * sm + 1
                        a *= s
                        c *= s
                        s = (math.hypot(tb, td) - 1 + osy) * sm + 1
                        b *= s
                        d *= s
                if hm > 0:
                    if not cd["relative"]:
                        by = math.atan2(d, b)
                        r = wrap_pi(math.atan2(td, tb) - math.atan2(tc, ta) - (by - math.atan2(c, a)))
                        r = by + (r + rs) * hm
                    else:
                        r = wrap_pi(math.atan2(td, tb) - math.atan2(tc, ta))
                        by = math.atan2(d, b)
                        r = by + (r - math.pi / 2 + rs) * hm
                    s = math.hypot(b, d)
                    b = math.cos(r) * s
                    d = math.sin(r) * s
                B.world = (a, b, c, d, wx, wy)
                self.applied_from_world(B)
        else:
            for B in bones:
                if not cd["relative"]:
                    rot = B.arotation
                    if rm != 0:
                        rot += wrap180(T.arotation - rot + o_r) * rm
                    x, y = B.ax, B.ay
                    if tm != 0:
                        x += (T.ax - x + ox) * tm
                        y += (T.ay - y + oy) * tm
                    sx, sy = B.ascale_x, B.ascale_y
                    if sm != 0:
                        sx += (T.ascale_x - sx + osx) * sm
                        sy += (T.ascale_y - sy + osy) * sm
                    hy = B.ashear_y
                    if hm != 0:
                        hy += wrap180(T.ashear_y - hy + osh) * hm
                    self.W(B, x, y, rot, sx, sy, B.ashear_x, hy)
                else:
                    self.W(B, B.ax + (T.ax + ox) * tm, B.ay + (T.ay + oy) * tm,
                           B.arotation + (T.arotation + o_r) * rm,
                           B.ascale_x * ((T.ascale_x - 1 + osx) * sm + 1),
                           B.ascale_y * ((T.ascale_y - 1 + osy) * sm + 1),
                           B.ashear_x, B.ashear_y + (T.ashear_y + osh) * hm)
        return set(cd["bones"])

    # vertices ---------------------------------------------------------
    def slot_deform(self, slot, att):
        if slot.deform and len(slot.deform) == att.deform_length:
            return slot.deform
        return None

    def vertex_world(self, slot, att):
        """World positions (flat x, y list) of a vertex attachment on a slot."""
        deform = self.slot_deform(slot, att)
        out = []
        if not att.weighted:
            bw = self.bones[slot.data["bone"]].world
            if bw is None:
                return None
            a, b, c, d, wx, wy = bw
            verts = deform if deform is not None else att.vertices
            for i in range(0, len(verts), 2):
                x, y = verts[i], verts[i + 1]
                out += [a * x + b * y + wx, c * x + d * y + wy]
            return out
        f = 0
        for vertex in att.weights:
            sx = sy = 0.0
            for bi, vx, vy, w in vertex:
                if deform is not None:
                    vx += deform[2 * f]
                    vy += deform[2 * f + 1]
                f += 1
                bw = self.bones[bi].world
                if bw is None:
                    return None
                a, b, c, d, wx, wy = bw
                sx += (a * vx + b * vy + wx) * w
                sy += (c * vx + d * vy + wy) * w
            out += [sx, sy]
        return out

    def region_world(self, slot, att):
        """Corners bottom-left, top-left, top-right, bottom-right."""
        bw = self.bones[slot.data["bone"]].world
        if bw is None:
            return None
        a, b, c, d, wx, wy = bw
        hw, hh = att.width / 2, att.height / 2
        cr, sr = cosd(att.rotation), sind(att.rotation)
        out = []
        for lx, ly in ((-hw, -hh), (-hw, hh), (hw, hh), (hw, -hh)):
            lx *= att.scale_x
            ly *= att.scale_y
            x = cr * lx - sr * ly + att.x
            y = sr * lx + cr * ly + att.y
            out += [a * x + b * y + wx, c * x + d * y + wy]
        return out

    # path -------------------------------------------------------------
    def apply_path(self, ci):
        cd = self.data.constraints[ci]
        v = self.constraints[ci]["values"]
        rm, tm = v["rotateMix"], v["translateMix"]
        if rm == 0 and tm == 0:
            return set()
        slot = self.slots[cd["target"]]
        att = slot.attachment
        if att is None or att.type != "path":
            return set()
        bones = [self.bones[i] for i in cd["bones"]]
        n = len(bones)
        tangents = cd["rotateMode"] == "tangent"
        m = n if tangents else n + 1
        wv = self.vertex_world(slot, att)
        pts = [(wv[i], wv[i + 1]) for i in range(0, len(wv), 2)]
        N = len(pts) // 3
        closed = att.closed
        ncurves = N if closed else N - 1
        curves = []
        for i in range(ncurves):
            j = (i + 1) % N
            curves.append((pts[3 * i + 1], pts[3 * i + 2], pts[3 * j], pts[3 * j + 1]))

        def bez(cv, t):
            (p0x, p0y), (h1x, h1y), (h2x, h2y), (p1x, p1y) = cv
            u = 1 - t
            return (u ** 3 * p0x + 3 * u * u * t * h1x + 3 * u * t * t * h2x + t ** 3 * p1x,
                    u ** 3 * p0y + 3 * u * u * t * h1y + 3 * u * t * t * h2y + t ** 3 * p1y)

        def direction(cv, t):
            (p0x, p0y), (h1x, h1y), (h2x, h2y), (p1x, p1y) = cv
            if t < 0.00001:
                return math.atan2(h1y - p0y, h1x - p0x)
            u = 1 - t
            dx = u * u * (h1x - p0x) + 2 * u * t * (h2x - h1x) + t * t * (p1x - h2x)
            dy = u * u * (h1y - p0y) + 2 * u * t * (h2y - h1y) + t * t * (p1y - h2y)
            return math.atan2(dy, dx)

        chords = []
        if att.constant_speed:
            cum = []
            total = 0.0
            for cv in curves:
                e = [0.0]
                prev = bez(cv, 0.0)
                for k in range(1, 11):
                    cur = bez(cv, k / 10)
                    e.append(e[-1] + math.hypot(cur[0] - prev[0], cur[1] - prev[1]))
                    prev = cur
                chords.append(e)
                total += e[-1]
                cum.append(total)
        else:
            cum = [float(x) for x in att.lengths[:ncurves]]
        L = cum[-1]
        spaces = [0.0] * m
        wlen = [0.0] * n
        mode = cd["spacingMode"]
        spacing = v["spacing"]
        for i in range(m - 1):
            B = bones[i]
            setup = B.data["length"]
            world = setup * math.hypot(B.world[0], B.world[2])
            wlen[i] = world
            if mode == "length":
                spaces[i + 1] = 0.0 if setup < 0.00001 else (setup + spacing) * world / setup
            elif mode == "fixed":
                spaces[i + 1] = spacing
            else:
                spaces[i + 1] = spacing * L
        pos = v["position"] * (L if cd["positionMode"] == "percent" else 1.0)
        out = []
        for k in range(m):
            pos += spaces[k]
            p = pos
            if closed:
                p = math.fmod(p, L) if L != 0 else 0.0
                if p < 0:
                    p += L
            elif p < 0:
                (p0x, p0y), (h1x, h1y) = curves[0][0], curves[0][1]
                ang = math.atan2(h1y - p0y, h1x - p0x)
                out.append((p0x + p * math.cos(ang), p0y + p * math.sin(ang), ang))
                continue
            elif p > L:
                (h2x, h2y), (pex, pey) = curves[-1][2], curves[-1][3]
                ang = math.atan2(pey - h2y, pex - h2x)
                out.append((pex + (p - L) * math.cos(ang), pey + (p - L) * math.sin(ang), ang))
                continue
            ci_ = len(cum) - 1
            for i, e in enumerate(cum):
                if e >= p:
                    ci_ = i
                    break
            start = cum[ci_ - 1] if ci_ > 0 else 0.0
            q = p - start
            if not att.constant_speed:
                ln = cum[ci_] - start
                t = 0.0 if ln == 0 else q / ln
            else:
                e = chords[ci_]
                j = 9
                for jj in range(10):
                    if q <= e[jj + 1]:
                        j = jj
                        break
                span = e[j + 1] - e[j]
                t = (j + ((q - e[j]) / span if span != 0 else 0.0)) / 10
            cv = curves[ci_]
            bx_, by_ = bez(cv, t)
            out.append((bx_, by_, direction(cv, t)))
        bx, by = out[0][0], out[0][1]
        o_r = cd["rotation"]
        tip = cd["rotateMode"] == "chain" and o_r == 0
        orr = 0.0
        if o_r != 0:
            orr = o_r * math.pi / 180
            sw = self.bones[slot.data["bone"]].world
            if sw[0] * sw[3] - sw[1] * sw[2] < 0:
                orr = -orr
        for i, B in enumerate(bones):
            a, b, c, d, wx, wy = B.world
            wx += (bx - wx) * tm
            wy += (by - wy) * tm
            if i + 1 < len(out):
                x, y = out[i + 1][0], out[i + 1][1]
            else:
                x, y = bx, by  # last bone with tangents: feeds nothing
            dx, dy = x - bx, y - by
            if cd["rotateMode"] == "chainScale" and wlen[i] != 0:
                s = (math.hypot(dx, dy) / wlen[i] - 1) * rm + 1
                a *= s
                c *= s
            bx, by = x, y
            if rm > 0:
                if tangents:
                    r = out[i][2]
                elif spaces[i + 1] == 0:
                    r = out[i + 1][2]
                else:
                    r = math.atan2(dy, dx)
                r -= math.atan2(c, a)
                if tip:
                    cr, sr = math.cos(r), math.sin(r)
                    ln = B.data["length"]
                    bx += (ln * (cr * a - sr * c) - dx) * rm
                    by += (ln * (sr * a + cr * c) - dy) * rm
                else:
                    r += orr
                r = wrap_pi(r) * rm
                cr, sr = math.cos(r), math.sin(r)
                a, b, c, d = cr * a - sr * c, cr * b - sr * d, sr * a + cr * c, sr * b + cr * d
            B.world = (a, b, c, d, wx, wy)
            self.applied_from_world(B)
        return set(cd["bones"])

    # record -----------------------------------------------------------
    def record(self):
        bones = {}
        for b in self.bones:
            if b.world is None:
                bones[b.data["name"]] = None
            else:
                a, bb, c, d, wx, wy = b.world
                bones[b.data["name"]] = [a, bb, wx, c, d, wy]
        slots = {}
        for s in self.slots:
            att = s.attachment
            deform = None
            verts = None
            if att is not None:
                if att.type in ("mesh", "boundingbox", "path", "clipping"):
                    dfm = self.slot_deform(s, att)
                    deform = list(dfm) if dfm is not None else None
                    verts = self.vertex_world(s, att)
                elif att.type == "region":
                    verts = self.region_world(s, att)
                elif att.type == "point":
                    bw = self.bones[s.data["bone"]].world
                    if bw is not None:
                        verts = [bw[0] * att.x + bw[1] * att.y + bw[4],
                                 bw[2] * att.x + bw[3] * att.y + bw[5]]
            slots[s.data["name"]] = {
                "color": list(s.color), "dark": list(s.dark) if s.dark is not None else None,
                "attachment": att.name if att is not None else None,
                "deform": deform, "vertices": verts,
            }
        cons = {}
        for ci, cd in enumerate(self.data.constraints):
            cons[cd["name"]] = dict(self.constraints[ci]["values"])
        return {"bones": bones, "slots": slots,
                "drawOrder": [self.slots[i].data["name"] for i in self.draw_order],
                "constraints": cons}


def setup_pose(path):
    """The setup pose of a skeleton file: setToSetupPose, updateWorldTransform."""
    sk = Skeleton(SkeletonData(path))
    sk.update_world_transform()
    return sk.record()


if __name__ == "__main__":
    import sys
    for p in sys.argv[1:]:
        print(json.dumps({p: setup_pose(p)}, indent=1))
