#!/usr/bin/env python3
"""Encodes a DragonBones skeleton JSON file into the binary container "DBDT".

Usage: dbdt_encode.py INPUT.json OUTPUT.dbbin [INPUT.json OUTPUT.dbbin ...]

Layout (engine/dragonbones-runtime/FORMAT.md): magic, version 1, header
length, the JSON header padded with zeros to a multiple of 4, then the int16,
float32 and frame arrays. Mesh, weight, deform, curve and z-order number
lists move into the arrays and the header keeps [start, count] ranges.
Values that do not fit their array's type stop the encoder; anything else is
written as it is, faults included, so refusals can be tried in both forms.
"""

import json
import math
import struct
import sys

VERSION = 1


class Arrays:
    def __init__(self):
        self.ints = []
        self.floats = []
        self.frames = []

    @staticmethod
    def _take(target, values, check):
        if not isinstance(values, list) or not all(
                isinstance(v, (int, float)) and not isinstance(v, bool) for v in values):
            return values  # not a number list: left for the parser to refuse
        for v in values:
            check(v)
        start = len(target)
        target.extend(values)
        return [start, len(values)]

    def floats_range(self, values):
        def check(v):
            if not math.isfinite(v) or abs(v) > 3.4e38:
                raise ValueError('%r does not fit a float32' % v)
        return self._take(self.floats, values, check)

    def uint16_range(self, values):
        def check(v):
            if v != int(v) or not 0 <= v <= 0xFFFF:
                raise ValueError('%r is not an index of 0..65535' % v)
        return self._take(self.ints, values, check)

    def int16_range(self, values):
        def check(v):
            if v != int(v) or not -0x8000 <= v <= 0x7FFF:
                raise ValueError('%r does not fit an int16' % v)
        return self._take(self.frames, values, check)


def replace(obj, key, convert):
    if isinstance(obj, dict) and key in obj:
        obj[key] = convert(obj[key])


def dicts(value):
    return [v for v in value if isinstance(v, dict)] if isinstance(value, list) else []


def move_lists(tree, arrays):
    for armature in dicts(tree.get('armature')):
        for skin in dicts(armature.get('skin')):
            for slot in dicts(skin.get('slot')):
                for display in dicts(slot.get('display')):
                    if display.get('type') != 'mesh':
                        continue
                    replace(display, 'vertices', arrays.floats_range)
                    replace(display, 'uvs', arrays.floats_range)
                    replace(display, 'triangles', arrays.uint16_range)
                    replace(display, 'weights', arrays.floats_range)
        for animation in dicts(armature.get('animation')):
            timelines = []
            for kind, keys in (('bone', ('translateFrame', 'rotateFrame', 'scaleFrame')),
                               ('slot', ('displayFrame', 'colorFrame')), ('ffd', ('frame',))):
                for timeline in dicts(animation.get(kind)):
                    timelines += [(kind, timeline.get(key)) for key in keys]
            timelines += [('zOrder', animation.get('zOrderFrame')), ('action', animation.get('frame'))]
            for kind, frames in timelines:
                for frame in dicts(frames):
                    replace(frame, 'curve', arrays.floats_range)
                    if kind == 'ffd':
                        replace(frame, 'vertices', arrays.floats_range)
                    elif kind == 'zOrder':
                        replace(frame, 'zOrder', arrays.int16_range)


def pad4(data):
    return data + b'\0' * (-len(data) % 4)


def encode(tree):
    arrays = Arrays()
    move_lists(tree, arrays)
    ints = struct.pack('<%dh' % len(arrays.ints), *[int(v) - 0x10000 if v > 0x7FFF else int(v) for v in arrays.ints])
    floats = struct.pack('<%df' % len(arrays.floats), *arrays.floats)
    frames = struct.pack('<%dh' % len(arrays.frames), *[int(v) for v in arrays.frames])
    float_offset = len(pad4(ints))
    frame_offset = float_offset + len(floats)
    tree['offset'] = [0, len(ints), float_offset, len(floats), frame_offset, len(frames)]
    header = json.dumps(tree, separators=(',', ':'), ensure_ascii=False).encode('utf-8')
    out = pad4(b'DBDT' + struct.pack('<II', VERSION, len(header)) + header)
    return out + pad4(ints) + floats + frames


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        sys.exit(__doc__)
    for source, target in zip(args[0::2], args[1::2]):
        with open(source, encoding='utf-8') as f:
            tree = json.load(f)
        if not isinstance(tree, dict):
            sys.exit('%s: the top level is not an object' % source)
        with open(target, 'wb') as f:
            f.write(encode(tree))


if __name__ == '__main__':
    main()
