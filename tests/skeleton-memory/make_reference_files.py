"""Writes skeleton files that name one item many times: a mesh many linked
meshes follow, a long name of the .skel string table, a range of the
DragonBones binary arrays, an armature that slots show again and again.
A reader that copied the item at each reference (or built each child
armature anew without bound) would make the product of the two counts.
Beside each file its one-reference twin (`*_twin.*`): the same item named
once.

usage: make_reference_files.py OUT_DIR [FILE ...]   (only those and their twins)

Spine files read with OUT_DIR/shapes.atlas ("square" and the regions r0 ..
r1999, one page without texture).

- spine_linked_7000.skel: a mesh of 3,000 vertices and 7,000 linked meshes
  of it, all on its region.
- spine_linked_5400.skel: a mesh of 6,000 vertices and 5,400 linked meshes.
- spine_linked_3000.json: a mesh of 3,000 vertices and 3,000 linked meshes.
- spine_linked_long_slot.json: 2,000 linked meshes of a 1,000-vertex mesh,
  in a slot whose name is 32 KB long.
- spine_name_keys.skel: a 64 KB string-table name as the name of 8,000
  attachment keys.
- spine_name_setup.skel: the same name as the setup attachment of 8,000
  slots.
- spine_name_points.skel: a 48 KB name for 6,000 point attachments.
- spine_linked_regions.json: a mesh of 3,000 vertices and 2,000 linked
  meshes, each on its own region: their texture coordinates differ, so
  nothing can be shared.
- dragonbones_zorder_ske.dbbin: 5,000 z-order frames naming one range of
  20,000 pairs.
- dragonbones_curve_ske.dbbin: 3,500 translate frames naming one curve
  range of 30,000 floats.
- dragonbones_weighted_ske.dbbin: 4,500 deform frames naming one range of a
  weighted mesh (2,000 vertices on 5 bones each).
- dragonbones_deform_ske.dbbin: 5,000 deform frames naming one range of a
  5,000-vertex mesh.
- dragonbones_meshes_ske.dbbin: 1,500 mesh displays naming the same ranges
  (2,000 vertices).
- dragonbones_nest8_ske.json: 7 armatures, each with 8 slots showing the
  next (depth 6).
- dragonbones_nest2_ske.json: 17 armatures, 2 slots each (depth 16).
- dragonbones_pairs_ske.json: 900 deform frames of a 20-vertex mesh weighted
  to 500 bones: each frame's 40 values become 20,000 (one per vertex and
  bone).
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "spine-runtime"))
sys.path.insert(0, os.path.join(HERE, "..", "dragonbones"))
import dbbin_encode  # noqa: E402
import skel38_encoder  # noqa: E402
from make_quadratic_files import ring, spine_skeleton  # noqa: E402

REGIONS = 2000


def atlas():
    lines = ["shapes.png", "size: 2048, 2048", "square", "  xy: 0, 0", "  size: 16, 16"]
    for i in range(REGIONS):
        lines += ["r%d" % i, "  xy: %d, %d" % (16 + i % 100 * 16, 16 + i // 100 * 16), "  size: 16, 16"]
    return "\n".join(lines) + "\n"


def spine_mesh(vertices):
    points = ring(vertices)
    return {"type": "mesh", "path": "square", "uvs": [v / 16.0 for v in points], "triangles": [0, 1, 2],
            "vertices": points, "hull": vertices}


def spine_linked(vertices, links, slot="cloth", region=lambda i: "square"):
    attachments = {"mesh": spine_mesh(vertices)}
    for i in range(links):
        attachments["l%d" % i] = {"type": "linkedmesh", "parent": "mesh", "path": region(i)}
    return spine_skeleton(slots=[{"name": slot, "bone": "root", "attachment": "mesh"}],
                          skins=[{"name": "default", "attachments": {slot: attachments}}])


def spine_name_keys(name, keys):
    frames = [{"time": i / 30.0, "name": name} for i in range(keys)]
    return spine_skeleton(slots=[{"name": "s", "bone": "root"}],
                          animations={"swap": {"slots": {"s": {"attachment": frames}}}})


def spine_name_setup(name, slots):
    return spine_skeleton(slots=[{"name": "s%d" % i, "bone": "root", "attachment": name} for i in range(slots)])


def spine_name_points(name, points):
    attachments = {"p%d" % i: {"type": "point", "name": name} for i in range(points)}
    return spine_skeleton(slots=[{"name": "s", "bone": "root"}],
                          skins=[{"name": "default", "attachments": {"s": attachments}}])


def dragonbones(*armatures):
    for armature in armatures:
        armature.setdefault("type", "Armature")
        armature.setdefault("frameRate", 24)
    return {"frameRate": 24, "name": "shared", "version": "5.5", "compatibleVersion": "5.5",
            "armature": list(armatures)}


def frames(count, frame):
    """count frames of one duration each, the last of none."""
    return [dict(frame, duration=1 if i + 1 < count else 0) for i in range(count)]


def db_mesh(name, ranges):
    return dict({"type": "mesh", "name": name, "path": "square", "width": 16, "height": 16}, **ranges)


def db_unweighted_mesh(vertices, floats, ints):
    """Ranges of a mesh's lists, its values appended to the arrays."""
    points = ring(vertices)
    start = len(floats)
    floats += points + [v / 16.0 for v in points]
    tri = len(ints)
    ints += [0, 1, 2]
    return {"vertices": [start, 2 * vertices], "uvs": [start + 2 * vertices, 2 * vertices], "triangles": [tri, 3]}


def dragonbones_zorder(count, pair_count=20000):
    pairs = [0, 0] * pair_count
    tree = dragonbones({"name": "shared", "bone": [{"name": "root"}],
                        "slot": [{"name": "a", "parent": "root"}, {"name": "b", "parent": "root"}],
                        "animation": [{"name": "shuffle", "duration": count - 1, "playTimes": 0,
                                       "zOrder": {"frame": frames(count, {"zOrder": [0, len(pairs)]})}}]})
    return dbbin_encode.container(tree, {"frameInt": pairs})


def dragonbones_curve(count, points=15000):
    curve = []
    for i in range(points):
        curve += [i / points, i / points]
    tree = dragonbones({"name": "shared", "bone": [{"name": "root"}],
                        "animation": [{"name": "move", "duration": count - 1, "playTimes": 0,
                                       "bone": [{"name": "root",
                                                 "translateFrame": frames(count, {"x": 1, "curve": [0, len(curve)]})}]}]})
    return dbbin_encode.container(tree, {"frameFloat": curve})


def dragonbones_weighted(count, vertices=2000, bones=5):
    floats, ints = [], []
    mesh = db_unweighted_mesh(vertices, floats, ints)
    weights = []
    for _ in range(vertices):
        weights.append(bones)
        for b in range(bones):
            weights += [b, 1.0 / bones if b else 1.0 - (bones - 1) / bones]
    bone_pose = []
    for b in range(bones):
        bone_pose += [b, 1, 0, 0, 1, 0, 0]
    for key, values in (("weights", weights), ("bonePose", bone_pose), ("slotPose", [1, 0, 0, 1, 0, 0])):
        mesh[key] = [len(floats), len(values)]
        floats += values
    return deform_frames(count, vertices, ["b%d" % b for b in range(bones)], mesh, floats, ints)


def dragonbones_deform(count, vertices=5000):
    floats, ints = [], []
    mesh = db_unweighted_mesh(vertices, floats, ints)
    return deform_frames(count, vertices, ["root"], mesh, floats, ints)


def deform_frames(count, vertices, bones, mesh, floats, ints):
    """A slot on the first bone showing the mesh, and count deform frames
    naming one range of values for all its vertices."""
    deform = [0.5] * (2 * vertices)
    tree = dragonbones({"name": "shared", "bone": [{"name": name} for name in bones],
                        "slot": [{"name": "cloth", "parent": bones[0]}],
                        "skin": [{"name": "", "slot": [{"name": "cloth", "display": [db_mesh("cloth", mesh)]}]}],
                        "animation": [{"name": "wave", "duration": count - 1, "playTimes": 0,
                                       "ffd": [{"name": "cloth", "slot": "cloth", "skin": "",
                                                "frame": frames(count, {"vertices": [0, len(deform)]})}]}]})
    return dbbin_encode.container(tree, {"float": floats, "int": ints, "frameFloat": deform})


def dragonbones_meshes(count, vertices=2000):
    floats, ints = [], []
    mesh = db_unweighted_mesh(vertices, floats, ints)
    displays = [db_mesh("m%d" % i, mesh) for i in range(count)]
    tree = dragonbones({"name": "shared", "bone": [{"name": "root"}], "slot": [{"name": "cloth", "parent": "root"}],
                        "skin": [{"name": "", "slot": [{"name": "cloth", "display": displays}]}]})
    return dbbin_encode.container(tree, {"float": floats, "int": ints})


def dragonbones_nest(armatures, slots):
    """armatures a0 .. a(n-1): each slot of one shows the next."""
    made = []
    for a in range(armatures):
        armature = {"name": "a%d" % a, "bone": [{"name": "root"}]}
        if a + 1 < armatures:
            armature["slot"] = [{"name": "s%d" % s, "parent": "root"} for s in range(slots)]
            armature["skin"] = [{"name": "", "slot": [
                {"name": "s%d" % s, "display": [{"type": "armature", "name": "a%d" % (a + 1)}]} for s in range(slots)]}]
        made.append(armature)
    return dragonbones(*made)


def dragonbones_pairs(count, vertices=20, bones=500):
    points = ring(vertices)
    weights = []
    for _ in range(vertices):
        weights.append(bones)
        for b in range(bones):
            weights += [b, 1.0 / bones]
    bone_pose = []
    for b in range(bones):
        bone_pose += [b, 1, 0, 0, 1, 0, 0]
    mesh = {"type": "mesh", "name": "cloth", "path": "square", "width": 16, "height": 16, "vertices": points,
            "uvs": [v / 16.0 for v in points], "triangles": [0, 1, 2], "weights": weights,
            "bonePose": bone_pose, "slotPose": [1, 0, 0, 1, 0, 0]}
    deform = [0.5] * (2 * vertices)
    return dragonbones({"name": "shared", "bone": [{"name": "b%d" % b} for b in range(bones)],
                        "slot": [{"name": "cloth", "parent": "b0"}],
                        "skin": [{"name": "", "slot": [{"name": "cloth", "display": [mesh]}]}],
                        "animation": [{"name": "wave", "duration": count - 1, "playTimes": 0,
                                       "ffd": [{"name": "cloth", "slot": "cloth", "skin": "",
                                                "frame": frames(count, {"vertices": deform})}]}]})


def compact(doc):
    return json.dumps(doc, separators=(",", ":")).encode()


def skel(doc):
    # Straight from the tree: its text would hold the long name at each use.
    return skel38_encoder.encode(doc)


def shapes():
    """(file name, its bytes, its twin's bytes): the last two are made when
    called."""
    long64, long48 = "n" * 65536, "p" * 49152
    regions = lambda i: "r%d" % i  # noqa: E731
    return [
        ("spine_linked_7000.skel", lambda: skel(spine_linked(3000, 7000)), lambda: skel(spine_linked(3000, 1))),
        ("spine_linked_5400.skel", lambda: skel(spine_linked(6000, 5400)), lambda: skel(spine_linked(6000, 1))),
        ("spine_linked_3000.json", lambda: compact(spine_linked(3000, 3000)),
         lambda: compact(spine_linked(3000, 1))),
        ("spine_linked_long_slot.json", lambda: compact(spine_linked(1000, 2000, slot="s" * 32768)),
         lambda: compact(spine_linked(1000, 1, slot="s" * 32768))),
        ("spine_name_keys.skel", lambda: skel(spine_name_keys(long64, 8000)),
         lambda: skel(spine_name_keys(long64, 1))),
        ("spine_name_setup.skel", lambda: skel(spine_name_setup(long64, 8000)),
         lambda: skel(spine_name_setup(long64, 1))),
        ("spine_name_points.skel", lambda: skel(spine_name_points(long48, 6000)),
         lambda: skel(spine_name_points(long48, 1))),
        ("spine_linked_regions.json", lambda: compact(spine_linked(3000, REGIONS, region=regions)),
         lambda: compact(spine_linked(3000, 1, region=regions))),
        ("dragonbones_zorder_ske.dbbin", lambda: dragonbones_zorder(5000), lambda: dragonbones_zorder(1)),
        ("dragonbones_curve_ske.dbbin", lambda: dragonbones_curve(3500), lambda: dragonbones_curve(1)),
        ("dragonbones_weighted_ske.dbbin", lambda: dragonbones_weighted(4500), lambda: dragonbones_weighted(1)),
        ("dragonbones_deform_ske.dbbin", lambda: dragonbones_deform(5000), lambda: dragonbones_deform(1)),
        ("dragonbones_meshes_ske.dbbin", lambda: dragonbones_meshes(1500), lambda: dragonbones_meshes(1)),
        ("dragonbones_nest8_ske.json", lambda: compact(dragonbones_nest(7, 8)),
         lambda: compact(dragonbones_nest(7, 1))),
        ("dragonbones_nest2_ske.json", lambda: compact(dragonbones_nest(17, 2)),
         lambda: compact(dragonbones_nest(17, 1))),
        ("dragonbones_pairs_ske.json", lambda: compact(dragonbones_pairs(900)), lambda: compact(dragonbones_pairs(1))),
    ]


def twin_name(name):
    stem, dot, extension = name.rpartition(".")
    if stem.endswith("_ske"):
        return stem[:-4] + "_twin_ske." + extension
    return stem + "_twin." + extension


def main(out, names):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "shapes.atlas"), "w") as f:
        f.write(atlas())
    for name, data, twin in shapes():
        if names and name not in names:
            continue
        for path, content in ((name, data), (twin_name(name), twin)):
            with open(os.path.join(out, path), "wb") as f:
                f.write(content())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1], sys.argv[2:])
