"""Writes the seeds of the skeleton readers' fuzzers that name one item many
times: a mesh that linked meshes follow, a long string-table name used by
many keys, a range of the DragonBones binary arrays named by many frames and
displays, armatures whose slots show the next armature. They are the shapes
of tests/skeleton-memory/make_reference_files.py at a few KB (the nesting
armatures are that shape whole: it is small): mutating their counts and
sizes is how a fuzzer reaches a file that makes far more than its size (the
readers refuse it past their load budget).

usage: make_reference_seeds.py FUZZ_DIR   (writes into its corpus-* folders)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "skeleton-memory"))
import make_reference_files as shapes  # noqa: E402


def main(fuzz):
    def write(folder, name, data):
        with open(os.path.join(fuzz, folder, name), "wb") as f:
            f.write(data)
    name = "n" * 512
    write("corpus-spine-json", "linked_meshes.json", shapes.compact(shapes.spine_linked(40, 60)))
    write("corpus-spine-skel", "linked_meshes.skel", shapes.skel(shapes.spine_linked(40, 60)))
    write("corpus-spine-skel", "shared_name_keys.skel", shapes.skel(shapes.spine_name_keys(name, 40)))
    write("corpus-spine-skel", "shared_name_setup.skel", shapes.skel(shapes.spine_name_setup(name, 40)))
    write("corpus-spine-skel", "shared_name_points.skel", shapes.skel(shapes.spine_name_points(name, 40)))
    write("corpus-dragonbones-binary", "shared_zorder.dbbin", shapes.dragonbones_zorder(40, pair_count=16))
    write("corpus-dragonbones-binary", "shared_curve.dbbin", shapes.dragonbones_curve(40, points=8))
    write("corpus-dragonbones-binary", "shared_deform.dbbin", shapes.dragonbones_deform(40, vertices=24))
    write("corpus-dragonbones-binary", "shared_weighted.dbbin",
          shapes.dragonbones_weighted(40, vertices=24, bones=3))
    write("corpus-dragonbones-binary", "shared_meshes.dbbin", shapes.dragonbones_meshes(40, vertices=24))
    # Eight slots a level, six levels: the shape itself, at 5 KB.
    nest = shapes.dragonbones_nest(7, 8)
    write("corpus-dragonbones-json", "nested_armatures.json", shapes.compact(nest))
    write("corpus-dragonbones-binary", "nested_armatures.dbbin", shapes.dbbin_encode.encode(nest))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1])
