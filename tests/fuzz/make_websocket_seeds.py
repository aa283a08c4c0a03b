"""Writes the seed corpus of the WebSocket frame fuzzer (corpus-websocket-frame/):
a size limit byte, a piece length byte, then server frames around that limit:
at it and one over, fragments crossing it, a frame that says it is far over,
control frames between fragments, a masked frame, text that is not UTF-8.

usage: make_websocket_seeds.py OUT_DIR
"""
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def frame(first, payload, length=None, wide=False, mask=None):
    n = len(payload) if length is None else length
    bit = 0x80 if mask else 0
    if wide or n > 0xFFFF:
        head = struct.pack("!BBQ", first, bit | 127, n)
    elif n >= 126:
        head = struct.pack("!BBH", first, bit | 126, n)
    else:
        head = struct.pack("!BB", first, bit | n)
    if not mask:
        return head + payload
    return head + mask + bytes(c ^ mask[i & 3] for i, c in enumerate(payload))


def seed(name, limit, piece, stream):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([limit, piece]) + stream)


seed("at-limit", 200, 1, frame(0x82, b"a" * 200) + frame(0x81, b"ok"))
seed("over-limit", 200, 7, frame(0x82, b"o" * 201))
seed("fragments-to-limit", 200, 3, frame(0x02, b"a" * 150) + frame(0x00, b"") + frame(0x80, b"b" * 50))
seed("fragments-over-limit", 200, 64, frame(0x01, b"a" * 150) + frame(0x89, b"ping") + frame(0x80, b"b" * 51))
seed("far-over-header-only", 200, 2, frame(0x82, b"", length=70000000))
seed("wide-length", 200, 5, frame(0x82, b"x", wide=True) + frame(0x82, b"", length=1 << 63, wide=True))
seed("masked", 200, 1, frame(0x81, b"ok") + frame(0x81, b"hidden", mask=b"abcd"))
seed("close-with-reason", 200, 4, frame(0x81, b"\xe2\x82\xac") + frame(0x88, b"\x0f\xa1bye") + frame(0x81, b"after"))
seed("utf8-cut", 200, 1, frame(0x01, b"\xe2\x82") + frame(0x80, b"\xac") + frame(0x81, b"\xed\xa0\x80"))
seed("control-faults", 200, 9, frame(0x09, b"?") + frame(0x89, b"p" * 126) + frame(0x8B, b""))
