#!/usr/bin/env python3
"""Writes the seed archives of the zip-extraction fuzzer into corpus-zip/.

    make_zip_seeds.py [OUT]
"""
import io, os, struct, sys, zipfile

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus-zip")
os.makedirs(out, exist_ok=True)


def archive(entries, method=zipfile.ZIP_DEFLATED, patch=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            if name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name), b"")
            else:
                z.writestr(name, data)
    data = bytearray(buf.getvalue())
    if patch:
        patch(data)
    return bytes(data)


def declare(size):
    def patch(data):
        struct.pack_into("<I", data, data.rfind(b"PK\x01\x02") + 24, size)
        struct.pack_into("<I", data, data.rfind(b"PK\x03\x04") + 22, size)
    return patch


def bad_crc(data):
    data[data.rfind(b"PK\x01\x02") + 16] ^= 0xFF
    data[data.rfind(b"PK\x03\x04") + 14] ^= 0xFF


seeds = {
    "plain": archive([("a.txt", b"hello\n"), ("d/e/f.txt", b"deep\n")]),
    "stored": archive([("a.txt", b"stored\n"), ("b/", b"")], zipfile.ZIP_STORED),
    "folders": archive([("d/", b""), ("d/e/", b""), ("d/e/f.txt", b"x")]),
    "climb": archive([("ok.txt", b"1"), ("../evil", b"2"), ("d/../../evil2", b"3")]),
    "absolute": archive([("/abs", b"3")]),
    "through-link": archive([("link/f.txt", b"through"), ("link/d/g.txt", b"deeper")]),
    "link-as-file": archive([("link", b"replaces the link")]),
    "backslash": archive([("a\\b", b"1"), ("..\\x", b"2")]),
    "type-clash": archive([("a", b"file"), ("a/b", b"under a file")]),
    "duplicate": archive([("a.txt", b"one"), ("a.txt", b"two")]),
    "archive-name": archive([("a.zip", b"over the archive")]),
    "lie": archive([("ok.txt", b"1"), ("liar.bin", b"y" * 100)], patch=declare(10)),
    "huge": archive([("huge.bin", b"y" * 100)], patch=declare(2500 << 20)),
    "crc": archive([("ok.txt", b"1"), ("bad.bin", b"B" * 300)], patch=bad_crc),
    "bomb": archive([("zeros.bin", bytes(2 << 20))]),
    "many": archive([("e%d" % i, b"") for i in range(300)]),
    "empty": archive([]),
    "dot": archive([(".", b"dot"), ("./x", b"x"), ("a//b", b"b")]),
}
for name, data in seeds.items():
    with open(os.path.join(out, name + ".zip"), "wb") as f:
        f.write(data)
