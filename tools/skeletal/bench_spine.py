"""The Spine writer of the shared skeletal bench data (make_bench_data.py).

write(out, model) adds spine.atlas and spine.json (the editor's 3.8 JSON
form), spine.skel (the same tree in the runtime's own binary form) and
spine38.skel (the editor's binary .skel 3.8 of the same skeleton): the
shared bone tree plus two IK target bones under the root, two IK
constraints (a two-bone chain with softness and a one-bone IK with a mix
below 1, both on bones away from the root), one slot per region, the first regions shown as region attachments and the last
two as weighted meshes of 200 vertices (a ring, each vertex on two bones).
Run make_bench_data.py with --bones 16 --regions 10 for the benchmark's
16 bones, 8 region attachments and 2 meshes. Three looping animations of
one second key every bone (the animated frame bench plays them): "sway"
rotates (a bezier curve) and moves the root, "wave" scales and colours the
slots, "pulse" shears and scales (it mixes with "wave"); "sway" also moves
the two IK targets, so the constraints bend their bones every frame.
"""
import json
import math
import os
import sys

MESHES = 2
MESH_VERTICES = 200
IK_TARGETS = ('ik-target0', 'ik-target1')


def atlas_text(model):
    lines = []
    for index, page in enumerate(model['pages']):
        lines += ['', page['file'], 'size: %d, %d' % (page['width'], page['height'])]
        for region in model['regions']:
            if region['page'] == index:
                lines += [region['name'], '  xy: %d, %d' % (region['x'], region['y']),
                          '  size: %d, %d' % (region['width'], region['height'])]
    return '\n'.join(lines) + '\n'


def mesh(bone_count, index):
    uvs, vertices, triangles = [], [], []
    for i in range(MESH_VERTICES):
        angle = 2 * math.pi * i / MESH_VERTICES
        uvs += [0.5 + 0.5 * math.cos(angle), 0.5 + 0.5 * math.sin(angle)]
        first, second = (index + i) % bone_count, (index + i + 1) % bone_count
        x, y = 30 * math.cos(angle), 30 * math.sin(angle)
        vertices += [2, first, x, y, 0.5, second, x * 0.5, y * 0.5, 0.5]
    for i in range(1, MESH_VERTICES - 1):
        triangles += [0, i, i + 1]
    return {'type': 'mesh', 'uvs': uvs, 'vertices': vertices, 'triangles': triangles, 'hull': MESH_VERTICES}


def animations(bones, slots):
    def keys(values, curve=None):
        frames = []
        for i, (time, value) in enumerate(values):
            frame = dict(time=time, **value)
            if curve and i + 1 < len(values):
                # 3.8's curve form: cx1 in "curve", the rest in c2 ... c4.
                frame['curve'], frame['c2'], frame['c3'], frame['c4'] = curve
            frames.append(frame)
        return frames

    sway, wave, pulse = {}, {}, {}
    for i, bone in enumerate(bones):
        name = bone['name']
        sway[name] = {'rotate': keys([(0, {'angle': 0}), (0.5, {'angle': 10 + i}), (1, {'angle': 0})],
                                     [0.25, 0, 0.75, 1])}
        wave[name] = {'scale': keys([(0, {'x': 1, 'y': 1}), (0.5, {'x': 1.1, 'y': 0.9}), (1, {'x': 1, 'y': 1})])}
        pulse[name] = {'shear': keys([(0, {'x': 0, 'y': 0}), (0.5, {'x': 5, 'y': -5}), (1, {'x': 0, 'y': 0})]),
                       'scale': keys([(0, {'x': 1, 'y': 1}), (0.5, {'x': 0.9, 'y': 1.05}), (1, {'x': 1, 'y': 1})])}
    sway[bones[0]['name']]['translate'] = keys([(0, {'x': 0, 'y': 0}), (1, {'x': 4, 'y': 2})])
    for i, name in enumerate(IK_TARGETS):
        sway[name] = {'translate': keys([(0, {'x': 0, 'y': 0}), (0.5, {'x': 12 - 24 * i, 'y': 9}),
                                         (1, {'x': 0, 'y': 0})])}
    colours = {s['name']: {'color': keys([(0, {'color': 'ffffffff'}), (0.5, {'color': 'ff7f7fcc'}),
                                          (1, {'color': 'ffffffff'})])} for s in slots}
    return {'sway': {'bones': sway}, 'wave': {'bones': wave, 'slots': colours}, 'pulse': {'bones': pulse}}


def ik_constraints(bones):
    """A two-bone chain (a bone, its child) and a one-bone IK on another bone,
    none of them the root; the targets hang from the root."""
    parents = {b['name']: b.get('parent') for b in bones}
    chain = next([parents[b['name']], b['name']] for b in bones
                 if parents[b['name']] not in (None, 'root') and b['length'] > 0)
    single = next(b['name'] for b in bones if b.get('parent') and b['name'] not in chain)
    return [{'name': 'ik-chain', 'bones': chain, 'target': IK_TARGETS[0], 'softness': 4},
            {'name': 'ik-single', 'order': 1, 'bones': [single], 'target': IK_TARGETS[1], 'mix': 0.8}]


def write(out, model):
    bones = []
    for bone in model['bones']:
        entry = {'name': bone['name'], 'length': bone['length'], 'x': bone['x'], 'y': bone['y'],
                 'rotation': bone['rotation']}
        if bone['parent']:
            entry['parent'] = bone['parent']
        bones.append(entry)
    shown = list(bones)
    for i, name in enumerate(IK_TARGETS):
        bones.append({'name': name, 'parent': bones[0]['name'], 'x': 30 - 60 * i, 'y': 40})
    regions = model['regions']
    slots, attachments = [], {}
    for i, region in enumerate(regions):
        name = 'slot%d' % i
        slots.append({'name': name, 'bone': shown[i % len(shown)]['name'], 'attachment': region['name']})
        if i >= len(regions) - MESHES:
            attachment = mesh(len(shown), i)
        else:
            attachment = {'width': region['width'], 'height': region['height'], 'rotation': 15 * i}
        attachments[name] = {region['name']: attachment}
    skeleton = {'skeleton': {'spine': '3.8.99', 'hash': 'bench'}, 'bones': bones, 'slots': slots,
                'ik': ik_constraints(shown),
                'skins': [{'name': 'default', 'attachments': attachments}],
                'animations': animations(shown, slots)}
    with open(os.path.join(out, 'spine.json'), 'w') as f:
        json.dump(skeleton, f)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import spine_binary_encode  # noqa: E402
    with open(os.path.join(out, 'spine.skel'), 'wb') as f:
        f.write(spine_binary_encode.encode(skeleton))
    # The editor's own binary export of the same skeleton, by the test
    # encoder written from the format's facts.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'spine-runtime'))
    import skel38_encoder  # noqa: E402
    with open(os.path.join(out, 'spine38.skel'), 'wb') as f:
        f.write(skel38_encoder.encode(json.loads(json.dumps(skeleton))))
    with open(os.path.join(out, 'spine.atlas'), 'w') as f:
        f.write(atlas_text(model))
