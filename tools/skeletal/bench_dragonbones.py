"""The DragonBones writer of the shared skeletal bench data (make_bench_data.py).

write(out, model) adds dragonbones_ske.json and dragonbones_tex.json: one
armature "bench" on the shared bone tree, one slot per region, the first
regions shown as images and the last two as weighted meshes of 200 vertices
(a ring, each vertex on two bones), and animations until the skeleton text
reaches TARGET_BYTES: bone timelines for every bone (translate, rotate with
curves, scale), colour and display timelines, deform timelines of both
meshes, a z-order timeline and event frames. Everything follows
engine/dragonbones-runtime/FORMAT.md, so the file also encodes into the
binary skeleton (tests/dragonbones/dbbin_encode.py).
"""
import json
import math
import os

MESHES = 2
MESH_VERTICES = 200
FRAMES = 12
TARGET_BYTES = 1 << 20


def mesh(name, bone_names, index):
    """A weighted ring in the tool's layout: each vertex on two bones (armature
    indices), bound with the slot and both bones at the origin."""
    uvs, vertices, weights, triangles = [], [], [], []
    bones = sorted({index % len(bone_names), (index + 1) % len(bone_names)})
    for i in range(MESH_VERTICES):
        angle = 2 * math.pi * i / MESH_VERTICES
        uvs += [round(0.5 + 0.5 * math.cos(angle), 4), round(0.5 + 0.5 * math.sin(angle), 4)]
        vertices += [round(30 * math.cos(angle), 3), round(30 * math.sin(angle), 3)]
        weights += [2, bones[0], 0.25, bones[-1], 0.75] if len(bones) == 2 else [1, bones[0], 1]
    for i in range(1, MESH_VERTICES - 1):
        triangles += [0, i, i + 1]
    bone_pose = [v for b in bones for v in (b, 1, 0, 0, 1, 0, 0)]
    return {'type': 'mesh', 'name': name, 'width': 60, 'height': 60, 'weights': weights,
            'slotPose': [1, 0, 0, 1, 0, 0], 'bonePose': bone_pose,
            'vertices': vertices, 'uvs': uvs, 'triangles': triangles}


def animation(number, bones, slots, meshes, duration):
    step = duration // FRAMES
    bone_timelines = []
    for b, bone in enumerate(bones):
        phase = number * 7 + b
        bone_timelines.append({
            'name': bone['name'],
            'translateFrame': [{'duration': step, 'tweenEasing': 0, 'x': (phase + f) % 9 - 4, 'y': (phase * f) % 7 - 3}
                               for f in range(FRAMES)],
            'rotateFrame': [{'duration': step, 'curve': [0.25, 0.1, 0.75, 0.9], 'rotate': (phase * 13 + f * 30) % 360 - 180}
                            for f in range(FRAMES)],
            'scaleFrame': [{'duration': step, 'tweenEasing': 0, 'x': 1 + f * 0.01, 'y': 1 - f * 0.01}
                           for f in range(FRAMES)],
        })
    slot_timelines = []
    for s, slot in enumerate(slots):
        slot_timelines.append({
            'name': slot,
            'displayFrame': [{'duration': step * FRAMES // 2, 'value': 0}, {'duration': step * FRAMES // 2, 'value': -1}],
            'colorFrame': [{'duration': step, 'tweenEasing': 0, 'value': {'aM': 100 - f * 5, 'rM': 50 + f, 'gO': f}}
                           for f in range(FRAMES)],
        })
    deforms = []
    for slot, count in meshes:
        deforms.append({'name': slot, 'slot': slot, 'frame': [
            {'duration': step, 'tweenEasing': 0, 'offset': 0,
             'vertices': [round(math.sin(number + f + v), 3) for v in range(2 * count)]} for f in range(FRAMES)]})
    return {
        'name': 'anim%d' % number, 'duration': step * FRAMES, 'playTimes': 0,
        'bone': bone_timelines, 'slot': slot_timelines, 'ffd': deforms,
        'zOrder': {'frame': [{'duration': step * FRAMES // 2, 'zOrder': [0, len(slots) - 1] if slots else []},
                             {'duration': step * FRAMES // 2}]},
        'frame': [{'duration': step * FRAMES // 2, 'events': [{'name': 'hit', 'bone': bones[0]['name']}]},
                  {'duration': step * FRAMES // 2, 'sound': 'step'}],
    }


def write(out, model):
    bones = []
    for bone in model['bones']:
        entry = {'name': bone['name'], 'length': bone['length'],
                 'transform': {'x': bone['x'], 'y': bone['y'], 'skX': bone['rotation'], 'skY': bone['rotation']}}
        if bone['parent']:
            entry['parent'] = bone['parent']
        bones.append(entry)
    bone_names = [b['name'] for b in bones]
    regions = model['regions']
    slots, skin_slots, meshes = [], [], []
    for i, region in enumerate(regions):
        name = 'slot%d' % i
        slots.append({'name': name, 'parent': bone_names[i % len(bones)]})
        if i >= len(regions) - MESHES:
            display = mesh(region['name'], bone_names, i)
            display['name'] = name
            display['path'] = region['name']
            meshes.append((name, len(display['vertices']) // 2))
        else:
            display = {'name': region['name'], 'transform': {'skX': 15 * i, 'skY': 15 * i}}
        skin_slots.append({'name': name, 'display': [display]})
    # Two IK constraints: a two-bone chain ending at the last bone with a
    # parent, a one-bone aim of the first such bone; both at other bones.
    chained = [b['name'] for b in bones if 'parent' in b]
    ik = [{'name': 'reach', 'bone': chained[-1], 'target': bone_names[0], 'chain': 1, 'bendPositive': False},
          {'name': 'look', 'bone': chained[0], 'target': chained[-1], 'weight': 0.5}]
    armature = {'name': 'bench', 'frameRate': 30, 'aabb': {'x': -100, 'y': -100, 'width': 200, 'height': 200},
                'bone': bones, 'slot': slots, 'ik': ik, 'skin': [{'name': 'default', 'slot': skin_slots}],
                'animation': []}
    skeleton = {'name': 'bench', 'version': '5.5', 'compatibleVersion': '5.5', 'isGlobal': 0, 'frameRate': 30,
                'armature': [armature]}
    size = len(json.dumps(skeleton))
    slot_names = [s['name'] for s in slots]
    while size < TARGET_BYTES:
        anim = animation(len(armature['animation']), bones, slot_names, meshes, 48)
        armature['animation'].append(anim)
        size += len(json.dumps(anim)) + 1
    with open(os.path.join(out, 'dragonbones_ske.json'), 'w') as f:
        json.dump(skeleton, f)
    atlas = {'name': 'bench', 'imagePath': model['pages'][0]['file'], 'width': model['pages'][0]['width'],
             'height': model['pages'][0]['height'],
             'SubTexture': [{'name': r['name'], 'x': r['x'], 'y': r['y'], 'width': r['width'], 'height': r['height']}
                            for r in regions if r['page'] == 0]}
    with open(os.path.join(out, 'dragonbones_tex.json'), 'w') as f:
        json.dump(atlas, f)
