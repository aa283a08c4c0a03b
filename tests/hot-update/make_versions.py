#!/usr/bin/env python3
"""Writes the version trees of the hot-update tests.

    make_versions.py OUT PORT [--many N] [--size BYTES] [--types]

--types: names change type between the versions (a folder in v1 is a file
in v2, and the reverse, an archive's folder included), no many/ files.

OUT/bundle/project.manifest   shipped manifest, version 0.9 (older than v1)
OUT/storage/                  an installed hot update of version 1 (its
                              project.manifest and files a.txt, b.txt, old.txt)
OUT/server/v2/                what the server offers: version.manifest,
                              project.manifest and the asset files
OUT/expected.txt              "md5  path" of every file the storage folder
                              holds after the update (project.manifest aside)
OUT/expected-v1.txt           the same before the update
"""
import hashlib, io, json, os, sys, zipfile

out, port = sys.argv[1], int(sys.argv[2])
types = "--types" in sys.argv
many = int(sys.argv[sys.argv.index("--many") + 1]) if "--many" in sys.argv else (0 if types else 20)
size = int(sys.argv[sys.argv.index("--size") + 1]) if "--size" in sys.argv else 65536
base = "http://127.0.0.1:%d/v2/" % port


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def md5(data):
    return hashlib.md5(data).hexdigest()


def manifest(version, assets, root):
    return {"packageUrl": base, "remoteManifestUrl": base + "project.manifest",
            "remoteVersionUrl": base + "version.manifest", "version": version,
            "engineVersion": "test", "assets": assets, "searchPaths": ["sp/"], "custom": {"kept": True}}


v1 = {"a.txt": b"same in both\n", "b.txt": b"version one of b\n", "old.txt": b"gone in v2\n"}
v2 = {"a.txt": b"same in both\n", "b.txt": b"version two of b, longer\n", "c/new.txt": b"added in v2\n"}
if types:
    v1.update({"f/x.txt": b"f is a folder in v1\n", "g": b"g is a file in v1\n", "h/deep/y.txt": b"deep in v1\n",
               "z": b"z is a file in v1, the archive's folder in v2\n"})
    v2.update({"f": b"f is a file in v2\n", "g/x.txt": b"g is a folder in v2\n", "h": b"h is a file in v2\n"})
for i in range(many):
    v2["many/f%03d.bin" % i] = bytes((i * 7 + j) & 0xFF for j in range(size))
packed = {"z/one.txt": b"one\n", "z/two.txt": b"two two\n"}
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in packed.items():
        z.writestr(name, data)
zipdata = buf.getvalue()

assets_v1 = {k: {"md5": md5(v), "size": len(v)} for k, v in v1.items()}
assets_v2 = {k: {"md5": md5(v), "size": len(v)} for k, v in v2.items()}
assets_v2["pack.zip"] = {"md5": md5(zipdata), "size": len(zipdata), "compressed": True}

write(os.path.join(out, "bundle/project.manifest"), json.dumps(manifest("0.9", {}, "")).encode())
write(os.path.join(out, "storage/project.manifest"), json.dumps(manifest("1.0", assets_v1, "")).encode())
for k, v in v1.items():
    write(os.path.join(out, "storage", k), v)
server = os.path.join(out, "server/v2")
for k, v in v2.items():
    write(os.path.join(server, k), v)
write(os.path.join(server, "pack.zip"), zipdata)
m2 = manifest("2.0", assets_v2, "")
write(os.path.join(server, "project.manifest"), json.dumps(m2, indent=1).encode())
ver = dict(m2)
del ver["assets"]
write(os.path.join(server, "version.manifest"), json.dumps(ver).encode())

expected = dict(v2)
expected.update(packed)
for name, tree in (("expected.txt", expected), ("expected-v1.txt", v1)):
    with open(os.path.join(out, name), "w") as f:
        for k in sorted(tree):
            f.write("%s  %s\n" % (md5(tree[k]), k))
