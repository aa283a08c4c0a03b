#!/usr/bin/env python3
"""The version tree of the whole-update benchmark.

    hot_update_tree.py OUT PORT

OUT/server/v2/: 1,000 assets of 100 MiB in all (a/NNNN.bin), one 50 MiB
archive (pack.zip, stored entries) and project.manifest (version 2.0, every
asset with its MD5); OUT/bundle/project.manifest: version 1.0 naming the
remote manifest; OUT/curl.cfg: the baseline's curl configuration (url and
output per file); OUT/md5.txt: the baseline's md5sum -c list.
"""
import hashlib, json, os, sys, zipfile

out, port = sys.argv[1], int(sys.argv[2])
base = "http://127.0.0.1:%d/v2/" % port
server = os.path.join(out, "server/v2")
os.makedirs(os.path.join(server, "a"), exist_ok=True)
os.makedirs(os.path.join(out, "bundle"), exist_ok=True)

assets = {}
each = (100 << 20) // 1000
block = os.urandom(each + 1000)
for i in range(1000):
    name = "a/%04d.bin" % i
    data = block[i % 1000: i % 1000 + each]
    with open(os.path.join(server, name), "wb") as f:
        f.write(data)
    assets[name] = {"md5": hashlib.md5(data).hexdigest(), "size": len(data)}

pack = os.path.join(server, "pack.zip")
with zipfile.ZipFile(pack, "w", zipfile.ZIP_STORED) as z:
    for i in range(5):
        z.writestr("p/%d.bin" % i, os.urandom(10 << 20))
data = open(pack, "rb").read()
assets["pack.zip"] = {"md5": hashlib.md5(data).hexdigest(), "size": len(data), "compressed": True}

manifest = {"packageUrl": base, "remoteManifestUrl": base + "project.manifest", "version": "2.0", "assets": assets}
with open(os.path.join(server, "project.manifest"), "w") as f:
    json.dump(manifest, f)
local = {"packageUrl": base, "remoteManifestUrl": base + "project.manifest", "version": "1.0", "assets": {}}
with open(os.path.join(out, "bundle/project.manifest"), "w") as f:
    json.dump(local, f)
with open(os.path.join(out, "curl.cfg"), "w") as f:
    for name in assets:
        f.write('url = "%s%s"\noutput = "%s"\n' % (base, name, name))
with open(os.path.join(out, "md5.txt"), "w") as f:
    for name, a in assets.items():
        f.write("%s  %s\n" % (a["md5"], name))
