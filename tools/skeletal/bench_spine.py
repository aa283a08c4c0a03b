"""The Spine writer of the shared skeletal bench data (make_bench_data.py).

write(out, model) adds spine.atlas and spine.json: the shared bone tree, one
slot per region, the first regions shown as region attachments and the last
two as weighted meshes of 200 vertices (a ring, each vertex on two bones).
Run make_bench_data.py with --bones 16 --regions 10 for the benchmark's
16 bones, 8 region attachments and 2 meshes. Three looping animations of
one second key every bone (the animated frame bench plays them): "sway"
rotates (a bezier curve) and moves the root, "wave" scales and colours the
slots, "pulse" shears and scales (it mixes with "wave").
"""
import json
import math
import os

MESHES = 2
MESH_VERTICES = 200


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
                frame['curve'] = curve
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
    colours = {s['name']: {'color': keys([(0, {'color': [1, 1, 1, 1]}), (0.5, {'color': [1, 0.5, 0.5, 0.8]}),
                                          (1, {'color': [1, 1, 1, 1]})])} for s in slots}
    return {'sway': {'bones': sway}, 'wave': {'bones': wave, 'slots': colours}, 'pulse': {'bones': pulse}}


def write(out, model):
    bones = []
    for bone in model['bones']:
        entry = {'name': bone['name'], 'length': bone['length'], 'x': bone['x'], 'y': bone['y'],
                 'rotation': bone['rotation']}
        if bone['parent']:
            entry['parent'] = bone['parent']
        bones.append(entry)
    regions = model['regions']
    slots, attachments = [], {}
    for i, region in enumerate(regions):
        name = 'slot%d' % i
        slots.append({'name': name, 'bone': bones[i % len(bones)]['name'], 'attachment': region['name']})
        if i >= len(regions) - MESHES:
            attachment = mesh(len(bones), i)
        else:
            attachment = {'width': region['width'], 'height': region['height'], 'rotation': 15 * i}
        attachments[name] = {region['name']: attachment}
    skeleton = {'bones': bones, 'slots': slots, 'skins': {'default': attachments},
                'animations': animations(bones, slots)}
    with open(os.path.join(out, 'spine.json'), 'w') as f:
        json.dump(skeleton, f)
    with open(os.path.join(out, 'spine.atlas'), 'w') as f:
        f.write(atlas_text(model))
