#!/usr/bin/env python3
"""Writes the seeds of the game-box body fuzzer (corpus-gamebox/) with the
fake platform's codec: replies and requests of several shapes, gzip and zlib
of plain JSON, and broken forms (cut, CR LF, signs, big numbers, no gzip)."""
import gzip
import json
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "servers"))
import fake_platform  # noqa: E402

with open(os.path.join(HERE, "..", "servers", "codec_key.txt"), encoding="utf-8") as f:
    codec = fake_platform.Codec(f.read().strip())
out = os.path.join(HERE, "corpus-gamebox")
os.makedirs(out, exist_ok=True)
values = [{"a": "1"}, {}, [], {"z": "1", "b": "名字", "n": 17, "f": 1.5, "x": None, "t": True},
          {"k": "x" * 41}, {"data": [{"z": "1"}, 2, "3"]}, [[["deep"]]]]
seeds = {}
for i, v in enumerate(values):
    seeds["reply-%d" % i] = codec.encode(v)
    seeds["request-%d" % i] = codec.encode(v, lines=True)
    seeds["gzip-json-%d" % i] = gzip.compress(json.dumps(v).encode())
    seeds["zlib-json-%d" % i] = zlib.compress(json.dumps(v).encode())
seeds["cut"] = codec.encode({"a": "1"})[:15]
seeds["signs"] = gzip.compress(b"x +101_ -3_\t99_abc_99999999999999999999y")
seeds["one-char"] = gzip.compress(b"x")
seeds["empty"] = b""
seeds["garbage"] = b"\x00garbage\xff not gzip"
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
