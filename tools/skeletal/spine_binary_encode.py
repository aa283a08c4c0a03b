#!/usr/bin/env python3
"""Encodes a skeleton JSON file into the runtime's binary skeleton form.

Usage: spine_binary_encode.py INPUT.json OUTPUT.skel [INPUT.json OUTPUT.skel ...]

The binary form is the JSON tree, tagged: magic "SPKB", version 1, a string
table, then the root value (engine/spine-runtime/FORMAT.md).
"""

import json
import math
import struct
import sys


def encode(tree):
    strings = []
    index = {}

    def intern(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    body = bytearray()

    def value(v):
        if v is None:
            body.append(0)
        elif v is False:
            body.append(1)
        elif v is True:
            body.append(2)
        elif isinstance(v, int) and -2**31 <= v < 2**31:
            body.append(3)
            body.extend(struct.pack("<i", v))
        elif isinstance(v, (int, float)):
            if not math.isfinite(float(v)):
                raise ValueError("numbers must be finite")
            body.append(4)
            body.extend(struct.pack("<f", float(v)))
        elif isinstance(v, str):
            body.append(5)
            body.extend(struct.pack("<I", intern(v)))
        elif isinstance(v, list):
            body.append(6)
            body.extend(struct.pack("<I", len(v)))
            for element in v:
                value(element)
        elif isinstance(v, dict):
            body.append(7)
            body.extend(struct.pack("<I", len(v)))
            for key, element in v.items():
                body.extend(struct.pack("<I", intern(key)))
                value(element)
        else:
            raise TypeError("cannot encode %r" % (v,))

    value(tree)
    out = bytearray(b"SPKB")
    out.extend(struct.pack("<I", 1))
    out.extend(struct.pack("<I", len(strings)))
    for text in strings:
        raw = text.encode("utf-8")
        out.extend(struct.pack("<I", len(raw)))
        out.extend(raw)
    out.extend(body)
    return bytes(out)


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        sys.exit(__doc__)
    for source, target in zip(args[0::2], args[1::2]):
        with open(source, encoding="utf-8") as f:
            tree = json.load(f)
        with open(target, "wb") as f:
            f.write(encode(tree))


if __name__ == "__main__":
    main()
