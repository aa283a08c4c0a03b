#!/usr/bin/env python3
"""Writes the Spine editor's binary skeleton (.skel, 3.8) for a 3.8 skeleton JSON.

Written from the format note /work/shared/formats/spine-binary-3.8.md alone,
as the independent oracle for the runtime's .skel reader; it never looked at
that reader. Standard library only.

    skel38_encoder.py in.json out.skel      encode one file
    skel38_encoder.py --write DIR           (re)write DIR/*.skel from DIR/*.json
    skel38_encoder.py --check DIR           exit 1 when a DIR/*.skel differs

Nonessential data (fps, images and audio paths, bone colours, mesh edges and
sizes, colours of the never-drawn attachments) is written when the JSON's
`skeleton` object has `fps`, `images` or `audio`; without them those keys are
refused, so a JSON twin never holds more than its .skel.
"""

import json
import os
import struct
import sys


class EncodeError(Exception):
    pass


class Writer:
    def __init__(self):
        self.buf = bytearray()

    def byte(self, v):
        self.buf.append(v & 0xFF)

    def boolean(self, v):
        if not isinstance(v, bool):
            raise EncodeError(f"not a boolean: {v!r}")
        self.byte(1 if v else 0)

    def short(self, v):
        if not 0 <= v <= 0xFFFF:
            raise EncodeError(f"short out of range: {v}")
        self.buf += struct.pack(">H", v)

    def int(self, v):
        self.buf += struct.pack(">I", v & 0xFFFFFFFF)

    def varint(self, v, signed=False):
        if not -(1 << 31) <= v < (1 << 32) or int(v) != v:
            raise EncodeError(f"varint out of range: {v}")
        v = int(v)
        if signed:
            v = (v << 1) ^ (v >> 31)
        # A negative varint+ (a draw-order offset) is its 32-bit pattern: 5 bytes.
        v &= 0xFFFFFFFF
        while v >= 0x80:
            self.byte((v & 0x7F) | 0x80)
            v >>= 7
        self.byte(v)

    def float(self, v):
        self.buf += struct.pack(">f", float(v))

    def string(self, s):
        if s is None:
            self.varint(0)
            return
        b = s.encode("utf-8")
        self.varint(len(b) + 1)
        self.buf += b


TRANSFORM_MODES = ["normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"]
BLEND_MODES = ["normal", "additive", "multiply", "screen"]
# The note gives no numbers for these; the order is the JSON format's listing.
POSITION_MODES = ["fixed", "percent"]
SPACING_MODES = ["length", "fixed", "percent"]
ROTATE_MODES = ["tangent", "chain", "chainScale"]
ATTACHMENT_TYPES = ["region", "boundingbox", "mesh", "linkedmesh", "path", "point", "clipping"]
SLOT_TIMELINES = ["attachment", "color", "twoColor"]
BONE_TIMELINES = ["rotate", "translate", "scale", "shear"]
PATH_TIMELINES = ["position", "spacing", "mix"]
NONESSENTIAL_KEYS = ("fps", "images", "audio")


def colour(text, default="ffffffff"):
    text = default if text is None else text
    if len(text) != 8:
        raise EncodeError(f"colour is not RRGGBBAA: {text!r}")
    return int(text, 16)


def dark_colour(text):
    # 00RRGGBB: RGB in the lower three bytes, the top byte 0 (all ones is "none").
    if len(text) != 6:
        raise EncodeError(f"dark colour is not RRGGBB: {text!r}")
    return int(text, 16)


def index_of(table, name, what):
    if name not in table:
        raise EncodeError(f"unknown {what} {name!r}")
    return table[name]


def enum_of(names, value, default, what):
    value = default if value is None else value
    if value not in names:
        raise EncodeError(f"unknown {what} {value!r}")
    return names.index(value)


class Encoder:
    def __init__(self, doc):
        self.doc = doc
        sk = doc.get("skeleton", {})
        version = sk.get("spine", "")
        if not version.startswith("3.8."):
            raise EncodeError(f"not a 3.8 skeleton: {version!r}")
        self.nonessential = any(k in sk for k in NONESSENTIAL_KEYS)
        self.strings = []
        self.string_index = {}
        self.body = Writer()

        self.bones = {b["name"]: i for i, b in enumerate(doc["bones"])}
        self.slots = {s["name"]: i for i, s in enumerate(doc.get("slots", []))}
        self.ik = {c["name"]: i for i, c in enumerate(doc.get("ik", []))}
        self.transform = {c["name"]: i for i, c in enumerate(doc.get("transform", []))}
        self.path = {c["name"]: i for i, c in enumerate(doc.get("path", []))}
        self.events = dict(doc.get("events", {}))
        self.event_index = {name: i for i, name in enumerate(self.events)}
        skins = doc.get("skins", [])
        if not isinstance(skins, list):
            raise EncodeError("3.8 skins are a list")
        default = [s for s in skins if s["name"] == "default"]
        self.default_skin = default[0] if default and default[0].get("attachments") else None
        self.other_skins = [s for s in skins if s["name"] != "default"]
        ordered = ([self.default_skin] if self.default_skin else []) + self.other_skins
        # Deform timelines name a skin by its place in the file's skin list.
        self.skin_index = {s["name"]: i for i, s in enumerate(ordered)}

    # string references: 0 is null, k is table entry k - 1
    def ref(self, s):
        if s is None:
            self.body.varint(0)
            return
        if s not in self.string_index:
            self.string_index[s] = len(self.strings)
            self.strings.append(s)
        self.body.varint(self.string_index[s] + 1)

    def essential_only(self, obj, keys, where):
        if self.nonessential:
            return
        for k in keys:
            if k in obj:
                raise EncodeError(f"{where}: {k!r} needs nonessential data (skeleton fps/images/audio)")

    def curve(self, frame):
        w = self.body
        c = frame.get("curve")
        if c is None:
            w.byte(0)
        elif c == "stepped":
            w.byte(1)
        elif isinstance(c, (int, float)) and not isinstance(c, bool):
            w.byte(2)
            for v in (c, frame.get("c2", 0), frame.get("c3", 1), frame.get("c4", 1)):
                w.float(v)
        else:
            raise EncodeError(f"curve {c!r} is not a 3.8 curve")

    def frames(self, frames, write_frame, curves=True):
        w = self.body
        if not frames:
            raise EncodeError("a timeline without frames")
        w.varint(len(frames))
        for i, f in enumerate(frames):
            write_frame(f)
            if curves and i + 1 < len(frames):
                self.curve(f)

    def encode(self):
        d = self.doc
        w = self.body
        # bones
        w.varint(len(d["bones"]))
        for i, b in enumerate(d["bones"]):
            w.string(b["name"])
            if i == 0:
                if "parent" in b:
                    raise EncodeError("the first bone has a parent")
            else:
                w.varint(index_of(self.bones, b.get("parent"), "parent bone"))
            for k, dv in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1),
                          ("shearX", 0), ("shearY", 0), ("length", 0)):
                w.float(b.get(k, dv))
            w.varint(enum_of(TRANSFORM_MODES, b.get("transform"), "normal", "transform mode"))
            w.boolean(b.get("skin", False))
            self.essential_only(b, ("color",), f"bone {b['name']}")
            if self.nonessential:
                w.int(colour(b.get("color"), "9b9b9bff"))
        # slots
        w.varint(len(d.get("slots", [])))
        for s in d.get("slots", []):
            w.string(s["name"])
            w.varint(index_of(self.bones, s["bone"], "bone"))
            w.int(colour(s.get("color")))
            w.int(dark_colour(s["dark"]) if "dark" in s else 0xFFFFFFFF)
            self.ref(s.get("attachment"))
            w.varint(enum_of(BLEND_MODES, s.get("blend"), "normal", "blend mode"))
        # constraints: IK, transform, path
        w.varint(len(d.get("ik", [])))
        for c in d.get("ik", []):
            self.constraint_head(c)
            w.varint(index_of(self.bones, c["target"], "bone"))
            w.float(c.get("mix", 1))
            w.float(c.get("softness", 0))
            w.byte(1 if c.get("bendPositive", True) else -1)
            w.boolean(c.get("compress", False))
            w.boolean(c.get("stretch", False))
            w.boolean(c.get("uniform", False))
        w.varint(len(d.get("transform", [])))
        for c in d.get("transform", []):
            self.constraint_head(c)
            w.varint(index_of(self.bones, c["target"], "bone"))
            w.boolean(c.get("local", False))
            w.boolean(c.get("relative", False))
            for k in ("rotation", "x", "y", "scaleX", "scaleY", "shearY"):
                w.float(c.get(k, 0))
            for k in ("rotateMix", "translateMix", "scaleMix", "shearMix"):
                w.float(c.get(k, 1))
        w.varint(len(d.get("path", [])))
        for c in d.get("path", []):
            self.constraint_head(c)
            w.varint(index_of(self.slots, c["target"], "slot"))
            w.varint(enum_of(POSITION_MODES, c.get("positionMode"), "percent", "position mode"))
            w.varint(enum_of(SPACING_MODES, c.get("spacingMode"), "length", "spacing mode"))
            w.varint(enum_of(ROTATE_MODES, c.get("rotateMode"), "tangent", "rotate mode"))
            for k, dv in (("rotation", 0), ("position", 0), ("spacing", 0), ("rotateMix", 1), ("translateMix", 1)):
                w.float(c.get(k, dv))
        # skins: the default one (no name, no lists), then the others
        if self.default_skin is None:
            w.varint(0)
        else:
            for k in ("bones", "ik", "transform", "path"):
                if self.default_skin.get(k):
                    raise EncodeError(f"the default skin cannot list {k!r} in a .skel")
            self.skin_attachments(self.default_skin)
        w.varint(len(self.other_skins))
        for s in self.other_skins:
            self.ref(s["name"])
            for k, table, what in (("bones", self.bones, "bone"), ("ik", self.ik, "IK constraint"),
                                   ("transform", self.transform, "transform constraint"),
                                   ("path", self.path, "path constraint")):
                names = s.get(k, [])
                w.varint(len(names))
                for n in names:
                    w.varint(index_of(table, n, what))
            self.skin_attachments(s)
        # events
        w.varint(len(self.events))
        for name, e in self.events.items():
            self.ref(name)
            w.varint(e.get("int", 0), signed=True)
            w.float(e.get("float", 0))
            # The editor writes an empty string where its JSON leaves "string" out.
            w.string(e.get("string", ""))
            w.string(e.get("audio"))
            if e.get("audio") is not None:
                w.float(e.get("volume", 1))
                w.float(e.get("balance", 0))
        # animations
        animations = d.get("animations", {})
        w.varint(len(animations))
        for name, a in animations.items():
            w.string(name)
            self.animation(name, a)

        head = Writer()
        sk = d["skeleton"]
        head.string(sk.get("hash"))
        head.string(sk["spine"])
        for k in ("x", "y", "width", "height"):
            head.float(sk.get(k, 0))
        head.boolean(self.nonessential)
        if self.nonessential:
            head.float(sk.get("fps", 30))
            head.string(sk.get("images"))
            head.string(sk.get("audio"))
        head.varint(len(self.strings))
        for s in self.strings:
            head.string(s)
        return bytes(head.buf + w.buf)

    def constraint_head(self, c):
        w = self.body
        w.string(c["name"])
        w.varint(c.get("order", 0))
        w.boolean(c.get("skin", False))
        w.varint(len(c["bones"]))
        for b in c["bones"]:
            w.varint(index_of(self.bones, b, "bone"))

    def skin_attachments(self, skin):
        w = self.body
        slots = skin.get("attachments", {})
        w.varint(len(slots))
        for slot_name, attachments in slots.items():
            w.varint(index_of(self.slots, slot_name, "slot"))
            w.varint(len(attachments))
            for key, att in attachments.items():
                self.ref(key)
                self.attachment(key, att, f"skin {skin['name']} slot {slot_name} attachment {key}")

    def vertices(self, values, n):
        w = self.body
        if len(values) == 2 * n:
            w.boolean(False)
            for v in values:
                w.float(v)
            return
        w.boolean(True)
        i = 0
        for _ in range(n):
            k = int(values[i])
            i += 1
            w.varint(k)
            for _ in range(k):
                w.varint(int(values[i]))
                w.float(values[i + 1])
                w.float(values[i + 2])
                w.float(values[i + 3])
                i += 4
        if i != len(values):
            raise EncodeError(f"weighted vertices do not describe {n} vertices")

    def attachment(self, key, a, where):
        w = self.body
        self.ref(a.get("name"))
        kind = a.get("type", "region")
        w.byte(enum_of(ATTACHMENT_TYPES, kind, "region", "attachment type"))
        if kind in ("boundingbox", "path", "point", "clipping"):
            self.essential_only(a, ("color",), where)
        if kind == "region":
            self.ref(a.get("path"))
            if "width" not in a or "height" not in a:
                raise EncodeError(f"{where}: a region needs its width and height")
            for k, dv in (("rotation", 0), ("x", 0), ("y", 0), ("scaleX", 1), ("scaleY", 1),
                          ("width", 0), ("height", 0)):
                w.float(a.get(k, dv))
            w.int(colour(a.get("color")))
        elif kind == "boundingbox":
            n = a["vertexCount"]
            w.varint(n)
            self.vertices(a["vertices"], n)
            if self.nonessential:
                w.int(colour(a.get("color")))
        elif kind == "mesh":
            self.ref(a.get("path"))
            w.int(colour(a.get("color")))
            uvs = a["uvs"]
            n = len(uvs) // 2
            w.varint(n)
            for v in uvs:
                w.float(v)
            w.varint(len(a["triangles"]))
            for t in a["triangles"]:
                w.short(t)
            self.vertices(a["vertices"], n)
            w.varint(a.get("hull", 0))
            self.essential_only(a, ("edges", "width", "height"), where)
            if self.nonessential:
                edges = a.get("edges", [])
                w.varint(len(edges))
                for e in edges:
                    w.short(e)
                w.float(a.get("width", 0))
                w.float(a.get("height", 0))
        elif kind == "linkedmesh":
            self.ref(a.get("path"))
            w.int(colour(a.get("color")))
            self.ref(a.get("skin"))
            self.ref(a["parent"])
            w.boolean(a.get("deform", True))
            self.essential_only(a, ("width", "height"), where)
            if self.nonessential:
                w.float(a.get("width", 0))
                w.float(a.get("height", 0))
        elif kind == "path":
            w.boolean(a.get("closed", False))
            w.boolean(a.get("constantSpeed", True))
            n = a["vertexCount"]
            w.varint(n)
            self.vertices(a["vertices"], n)
            lengths = a.get("lengths", [])
            if len(lengths) != n // 3:
                raise EncodeError(f"{where}: {len(lengths)} lengths for {n} vertices")
            for v in lengths:
                w.float(v)
            if self.nonessential:
                w.int(colour(a.get("color")))
        elif kind == "point":
            for k in ("rotation", "x", "y"):
                w.float(a.get(k, 0))
            if self.nonessential:
                w.int(colour(a.get("color")))
        elif kind == "clipping":
            w.varint(index_of(self.slots, a["end"], "slot"))
            n = a["vertexCount"]
            w.varint(n)
            self.vertices(a["vertices"], n)
            if self.nonessential:
                w.int(colour(a.get("color")))

    def timeline_group(self, group, table, what, kinds, frame_writer):
        """Per target: its index and timeline count, then per timeline its type byte and frames."""
        w = self.body
        w.varint(len(group))
        for target, timelines in group.items():
            w.varint(index_of(table, target, what))
            w.varint(len(timelines))
            for kind, frames in timelines.items():
                w.byte(enum_of(kinds, kind, None, f"{what} timeline"))
                write, curves = frame_writer(kind)
                self.frames(frames, write, curves)

    def animation(self, name, a):
        w = self.body
        known = {"slots", "bones", "ik", "transform", "paths", "deform", "drawOrder", "events"}
        for k in a:
            if k not in known:
                raise EncodeError(f"animation {name}: unknown group {k!r}")

        def slot_frames(kind):
            if kind == "attachment":
                return lambda f: (w.float(f.get("time", 0)), self.ref(f.get("name"))), False
            if kind == "color":
                return lambda f: (w.float(f.get("time", 0)), w.int(colour(f["color"]))), True
            # Two-colour keys are colour keys too: a curve after each but the last.
            return lambda f: (w.float(f.get("time", 0)), w.int(colour(f["light"])),
                              w.int(dark_colour(f["dark"]))), True

        def bone_frames(kind):
            if kind == "rotate":
                return lambda f: (w.float(f.get("time", 0)), w.float(f.get("angle", 0))), True
            dv = 1 if kind == "scale" else 0
            return lambda f: (w.float(f.get("time", 0)), w.float(f.get("x", dv)), w.float(f.get("y", dv))), True

        self.timeline_group(a.get("slots", {}), self.slots, "slot", SLOT_TIMELINES, slot_frames)
        self.timeline_group(a.get("bones", {}), self.bones, "bone", BONE_TIMELINES, bone_frames)

        ik = a.get("ik", {})
        w.varint(len(ik))
        for c, frames in ik.items():
            w.varint(index_of(self.ik, c, "IK constraint"))

            def ik_frame(f):
                w.float(f.get("time", 0))
                w.float(f.get("mix", 1))
                w.float(f.get("softness", 0))
                w.byte(1 if f.get("bendPositive", True) else -1)
                w.boolean(f.get("compress", False))
                w.boolean(f.get("stretch", False))
            self.frames(frames, ik_frame)

        transform = a.get("transform", {})
        w.varint(len(transform))
        for c, frames in transform.items():
            w.varint(index_of(self.transform, c, "transform constraint"))

            def transform_frame(f):
                w.float(f.get("time", 0))
                for k in ("rotateMix", "translateMix", "scaleMix", "shearMix"):
                    w.float(f.get(k, 1))
            self.frames(frames, transform_frame)

        def path_frames(kind):
            if kind == "mix":
                return lambda f: (w.float(f.get("time", 0)), w.float(f.get("rotateMix", 1)),
                                  w.float(f.get("translateMix", 1))), True
            return lambda f: (w.float(f.get("time", 0)), w.float(f.get(kind, 0))), True

        self.timeline_group(a.get("paths", {}), self.path, "path constraint", PATH_TIMELINES, path_frames)

        deform = a.get("deform", {})
        w.varint(len(deform))
        for skin_name, slots in deform.items():
            w.varint(index_of(self.skin_index, skin_name, "skin"))
            w.varint(len(slots))
            for slot_name, timelines in slots.items():
                w.varint(index_of(self.slots, slot_name, "slot"))
                w.varint(len(timelines))
                for att_name, frames in timelines.items():
                    self.ref(att_name)

                    def deform_frame(f):
                        w.float(f.get("time", 0))
                        values = f.get("vertices") or []
                        w.varint(len(values))
                        if values:
                            w.varint(f.get("offset", 0))
                            for v in values:
                                w.float(v)
                    self.frames(frames, deform_frame)

        draw_order = a.get("drawOrder", [])
        w.varint(len(draw_order))
        for f in draw_order:
            w.float(f.get("time", 0))
            offsets = f.get("offsets", [])
            w.varint(len(offsets))
            for o in offsets:
                w.varint(index_of(self.slots, o["slot"], "slot"))
                w.varint(o["offset"])

        events = a.get("events", [])
        w.varint(len(events))
        for f in events:
            e = self.events.get(f["name"])
            if e is None:
                raise EncodeError(f"animation {name}: unknown event {f['name']!r}")
            w.float(f.get("time", 0))
            w.varint(self.event_index[f["name"]])
            w.varint(f.get("int", e.get("int", 0)), signed=True)
            w.float(f.get("float", e.get("float", 0)))
            w.boolean("string" in f)
            if "string" in f:
                w.string(f["string"])
            if e.get("audio") is not None:
                w.float(f.get("volume", e.get("volume", 1)))
                w.float(f.get("balance", e.get("balance", 0)))


def encode(doc):
    """The .skel bytes for a parsed 3.8 skeleton JSON; raises EncodeError."""
    return Encoder(doc).encode()


def encode_file(json_path):
    with open(json_path, encoding="utf-8") as f:
        return encode(json.load(f))


def fixture_pairs(folder):
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            yield os.path.join(folder, name), os.path.join(folder, name[:-5] + ".skel")


def main(argv):
    if len(argv) == 3 and argv[1] in ("--write", "--check"):
        stale = 0
        for json_path, skel_path in fixture_pairs(argv[2]):
            data = encode_file(json_path)
            if argv[1] == "--write":
                with open(skel_path, "wb") as f:
                    f.write(data)
                continue
            try:
                with open(skel_path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print(f"{skel_path} is not what the encoder writes for {os.path.basename(json_path)}",
                      file=sys.stderr)
                stale += 1
        if stale:
            print(f"run: {argv[0]} --write {argv[2]}", file=sys.stderr)
        return 1 if stale else 0
    if len(argv) == 3:
        data = encode_file(argv[1])
        with open(argv[2], "wb") as f:
            f.write(data)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (EncodeError, KeyError, ValueError) as e:
        print(f"error: {e}", file=sys.stderr)
        sys.exit(1)
