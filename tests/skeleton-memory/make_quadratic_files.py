"""Writes skeleton files whose keys are many and small beside a large mesh or
slot list: a reader that gave every key the whole deform array or slot
order would hold the product of the two counts.

usage: make_quadratic_files.py OUT_DIR

- spine_deform.json / .skel: one mesh of 4,000 vertices (region "square"
  of tests/data/spine/editor/fixtures.atlas), one deform timeline of 8,000
  keys without data (the .skel by tests/spine-runtime/skel38_encoder.py).
- spine_draworder.json / .skel: 4,000 slots, 8,000 draw-order keys each
  moving one slot.
- spine_events.json / .skel: an event whose string is 32 KB long, 8,000
  keys of it that set no string of their own.
- dragonbones_deform_ske.json: a weighted mesh of 4,000 vertices, one
  deform (ffd) timeline of 8,000 frames without vertices.
- dragonbones_zorder_ske.json: 4,000 slots, 8,000 z-order frames each
  moving one slot.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "spine-runtime"))
import skel38_encoder  # noqa: E402

VERTICES = 4000
KEYS = 8000
SLOTS = 4000


def ring(n):
    """n points on a square's outline, in halves so float32 holds them."""
    points = []
    for i in range(n):
        side, step = divmod(i, n // 4)
        t = step * 16.0 / (n // 4)
        points += [(t, 0.0), (16.0, t), (16.0 - t, 16.0), (0.0, 16.0 - t)][side]
    return [round(v * 2) / 2 for v in points]


def spine_skeleton(**extra):
    doc = {"skeleton": {"hash": "quadratic", "spine": "3.8.99", "width": 16, "height": 16},
           "bones": [{"name": "root"}]}
    doc.update(extra)
    return doc


def spine_deform():
    vertices = ring(VERTICES)
    uvs = [v / 16.0 for v in vertices]
    mesh = {"type": "mesh", "uvs": uvs, "triangles": [0, 1, 2], "vertices": vertices, "hull": VERTICES}
    keys = [{"time": i / 30.0} for i in range(KEYS)]
    return spine_skeleton(
        slots=[{"name": "cloth", "bone": "root", "attachment": "square"}],
        skins=[{"name": "default", "attachments": {"cloth": {"square": mesh}}}],
        animations={"wave": {"deform": {"default": {"cloth": {"square": keys}}}}})


def spine_draworder():
    slots = [{"name": "s%d" % i, "bone": "root"} for i in range(SLOTS)]
    keys = [{"time": i / 30.0, "offsets": [{"slot": "s%d" % (i % SLOTS), "offset": 1 if i % SLOTS == 0 else -1}]}
            for i in range(KEYS)]
    return spine_skeleton(slots=slots, animations={"shuffle": {"drawOrder": keys}})


def spine_events():
    keys = [{"time": i / 30.0, "name": "say"} for i in range(KEYS)]
    return spine_skeleton(events={"say": {"string": "x" * 32768}}, animations={"talk": {"events": keys}})


def dragonbones(armature):
    armature.update({"type": "Armature", "frameRate": 24, "name": "quadratic"})
    return {"frameRate": 24, "name": "quadratic", "version": "5.5", "compatibleVersion": "5.5",
            "armature": [armature]}


def dragonbones_deform():
    vertices = ring(VERTICES)
    mesh = {"type": "mesh", "name": "cloth", "path": "cloth", "width": 16, "height": 16, "vertices": vertices,
            "uvs": [v / 16.0 for v in vertices], "triangles": [0, 1, 2],
            "weights": [1, 0, 1] * VERTICES, "slotPose": [1, 0, 0, 1, 0, 0], "bonePose": [0, 1, 0, 0, 1, 0, 0]}
    frames = [{"duration": 1} for _ in range(KEYS - 1)] + [{"duration": 0}]
    return dragonbones({
        "bone": [{"name": "root"}],
        "slot": [{"name": "cloth", "parent": "root"}],
        "skin": [{"name": "", "slot": [{"name": "cloth", "display": [mesh]}]}],
        "animation": [{"name": "wave", "duration": KEYS - 1, "playTimes": 0,
                       "ffd": [{"name": "cloth", "slot": "cloth", "skin": "", "frame": frames}]}]})


def dragonbones_zorder():
    frames = [{"duration": 1, "zOrder": [i % SLOTS, 1 if i % SLOTS == 0 else -1]} for i in range(KEYS - 1)]
    frames.append({"duration": 0})
    return dragonbones({
        "bone": [{"name": "root"}],
        "slot": [{"name": "s%d" % i, "parent": "root"} for i in range(SLOTS)],
        "animation": [{"name": "shuffle", "duration": KEYS - 1, "playTimes": 0, "zOrder": {"frame": frames}}]})


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, doc in (("spine_deform", spine_deform()), ("spine_draworder", spine_draworder()),
                      ("spine_events", spine_events())):
        text = json.dumps(doc, separators=(",", ":"))
        write(os.path.join(out, name + ".json"), text.encode())
        write(os.path.join(out, name + ".skel"), skel38_encoder.encode(json.loads(text)))
    for name, doc in (("dragonbones_deform_ske", dragonbones_deform()),
                      ("dragonbones_zorder_ske", dragonbones_zorder())):
        write(os.path.join(out, name + ".json"), json.dumps(doc, separators=(",", ":")).encode())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1])
