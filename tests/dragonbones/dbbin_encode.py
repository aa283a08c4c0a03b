#!/usr/bin/env python3
"""Writes a DragonBones skeleton in the 5.x JSON layout as a binary
`*_ske.dbbin` ("DBDT"), following engine/dragonbones-runtime/FORMAT.md:

  bytes 0-3 "DBDT", bytes 4-7 00 00 00 02, bytes 8-11 the header's length
  (little-endian), the header (the skeleton JSON with number lists and
  colours replaced by indices into the arrays, plus "offset": seven
  (offset, length) byte pairs relative to the header's end), then the int,
  float, frame int, frame float, frame, timeline and colour arrays.

Usage: dbbin_encode.py INPUT_ske.json OUTPUT_ske.dbbin [IN OUT ...]

Values that do not fit their array stop the encoder; anything else is
written as it stands, faults included, so a refusal can be tried in both
forms.
"""

import json
import math
import struct
import sys

# (name, struct code, element size) in the order of the "offset" pairs.
ARRAYS = (('int', 'h', 2), ('float', 'f', 4), ('frameInt', 'h', 2), ('frameFloat', 'f', 4),
          ('frame', 'h', 2), ('timeline', 'H', 2), ('colour', 'h', 2))
COLOUR_KEYS = ('aM', 'rM', 'gM', 'bM', 'aO', 'rO', 'gO', 'bO')


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


class Arrays:
    def __init__(self):
        self.values = {name: [] for name, _, _ in ARRAYS}

    def take(self, name, values, check):
        if not isinstance(values, list) or not all(is_number(v) for v in values):
            return values  # not a number list: left for the reader to refuse
        for v in values:
            check(v)
        target = self.values[name]
        start = len(target)
        target.extend(values)
        return [start, len(values)]

    def floats(self, name):
        def check(v):
            if not math.isfinite(v) or abs(v) > 3.4e38:
                raise ValueError('%r does not fit a float32' % v)
        return lambda values: self.take(name, values, check)

    def int16(self, name, unsigned=False):
        low, high = (0, 0xFFFF) if unsigned else (-0x8000, 0x7FFF)

        def check(v):
            if v != int(v) or not low <= v <= high:
                raise ValueError('%r does not fit %s' % (v, 'a uint16' if unsigned else 'an int16'))

        def convert(values):
            taken = self.take(name, values, check)
            if unsigned and taken is not values:
                # Kept in an int16 array: the reader takes the bits as uint16.
                target = self.values[name]
                for i in range(taken[0], taken[0] + taken[1]):
                    target[i] = int(target[i]) - 0x10000 if target[i] > 0x7FFF else int(target[i])
            return taken

        return convert

    def colour(self, value):
        if not isinstance(value, dict):
            return value
        defaults = {'aM': 100, 'rM': 100, 'gM': 100, 'bM': 100}
        row = [value.get(key, defaults.get(key, 0)) for key in COLOUR_KEYS]
        for v in row:
            if not is_number(v) or v != int(v) or not -0x8000 <= v <= 0x7FFF:
                raise ValueError('colour value %r does not fit an int16' % (v,))
        target = self.values['colour']
        start = len(target)
        target.extend(int(v) for v in row)
        return start


def replace(obj, key, convert):
    if isinstance(obj, dict) and key in obj:
        obj[key] = convert(obj[key])


def dicts(value):
    return [v for v in value if isinstance(v, dict)] if isinstance(value, list) else []


def move_lists(tree, arrays):
    floats = arrays.floats('float')
    frame_floats = arrays.floats('frameFloat')
    for armature in dicts(tree.get('armature')):
        for slot in dicts(armature.get('slot')):
            replace(slot, 'color', arrays.colour)
        for skin in dicts(armature.get('skin')):
            for slot in dicts(skin.get('slot')):
                for display in dicts(slot.get('display')):
                    kind = display.get('type')
                    if kind == 'mesh':
                        for key in ('vertices', 'uvs', 'weights', 'bonePose', 'slotPose'):
                            replace(display, key, floats)
                        replace(display, 'triangles', arrays.int16('int', unsigned=True))
                    elif kind == 'boundingBox' and display.get('subType') == 'polygon':
                        replace(display, 'vertices', floats)
        for animation in dicts(armature.get('animation')):
            frame_lists = []
            for timeline in dicts(animation.get('bone')):
                for key in ('translateFrame', 'rotateFrame', 'scaleFrame'):
                    frame_lists.append(timeline.get(key))
            for timeline in dicts(animation.get('slot')):
                frame_lists.append(timeline.get('displayFrame'))
                for frame in dicts(timeline.get('colorFrame')):
                    replace(frame, 'value', arrays.colour)
                frame_lists.append(timeline.get('colorFrame'))
            for timeline in dicts(animation.get('ffd')):
                for frame in dicts(timeline.get('frame')):
                    replace(frame, 'vertices', frame_floats)
                frame_lists.append(timeline.get('frame'))
            for timeline in dicts(animation.get('ik')):
                frame_lists.append(timeline.get('frame'))
            z_order = animation.get('zOrder')
            if isinstance(z_order, dict):
                for frame in dicts(z_order.get('frame')):
                    replace(frame, 'zOrder', arrays.int16('frameInt'))
            for frames in frame_lists:
                for frame in dicts(frames):
                    replace(frame, 'curve', frame_floats)


def encode(tree):
    arrays = Arrays()
    move_lists(tree, arrays)
    return container(tree, arrays.values)


def container(tree, values):
    """The container of a tree whose list keys hold ranges into `values`
    already (array name to its numbers; a missing array is empty)."""
    body = b''
    offsets = []
    for name, code, size in ARRAYS:
        while len(body) % 4:
            body += b'\0'
        numbers = values.get(name, [])
        data = struct.pack('<%d%s' % (len(numbers), code), *numbers)
        offsets += [len(body), len(data)]
        body += data
    tree['offset'] = offsets
    header = json.dumps(tree, separators=(',', ':')).encode('utf-8')
    while (12 + len(header)) % 4:
        header += b' '
    return b'DBDT' + bytes([0, 0, 0, 2]) + struct.pack('<I', len(header)) + header + body


def main(argv):
    if len(argv) < 2 or len(argv) % 2:
        sys.exit(__doc__)
    for source, target in zip(argv[0::2], argv[1::2]):
        with open(source, encoding='utf-8') as f:
            tree = json.load(f)
        with open(target, 'wb') as f:
            f.write(encode(tree))


if __name__ == '__main__':
    main(sys.argv[1:])
