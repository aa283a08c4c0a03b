"""Writes the "skeleton-budget" test bundle: the scripts of SOURCE with the
harness link resolved, and under data/ the files of tests/skeleton-memory/
make_reference_files.py that a load refuses past its budget, their
one-reference twins and its atlas; the weighted deform frames in the
binary container (tests/dragonbones/dbbin_encode.py).

usage: make_skeleton_budget_bundle.py SOURCE OUT
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "skeleton-memory"))
sys.path.insert(0, os.path.join(HERE, "..", "dragonbones"))
import dbbin_encode  # noqa: E402
import make_reference_files as shapes  # noqa: E402

source, out = sys.argv[1], sys.argv[2]
if os.path.exists(out):
    shutil.rmtree(out)
shutil.copytree(source, out, symlinks=False)
data = os.path.join(out, "data")
os.makedirs(data)


def write(name, content):
    with open(os.path.join(data, name), "wb") as f:
        f.write(content)


write("shapes.atlas", shapes.atlas().encode())
regions = lambda i: "r%d" % i  # noqa: E731
write("spine_linked_regions.json", shapes.compact(shapes.spine_linked(3000, shapes.REGIONS, region=regions)))
write("spine_linked_regions_twin.json", shapes.compact(shapes.spine_linked(3000, 1, region=regions)))
write("dragonbones_pairs_ske.dbbin", dbbin_encode.encode(shapes.dragonbones_pairs(900)))
write("dragonbones_pairs_twin_ske.dbbin", dbbin_encode.encode(shapes.dragonbones_pairs(1)))
for slots, name in ((8, "nest8"), (2, "nest2")):
    levels = 7 if slots == 8 else 17
    write("dragonbones_%s_ske.json" % name, shapes.compact(shapes.dragonbones_nest(levels, slots)))
    write("dragonbones_%s_twin_ske.json" % name, shapes.compact(shapes.dragonbones_nest(levels, 1)))
