"""The DragonBones render writer of the shared skeletal bench data
(make_bench_data.py).

write(out, model) adds dragonbones_render_ske.json and
dragonbones_render_tex.json: one armature "render" on the shared bone tree,
one slot per region on bone i (mod the bone count), the last four regions
shown as meshes of 32 vertices (a ring fanned from its first vertex), the
first two of them unweighted and the last two weighted, each vertex on the
tree's last leaf bone and that bone's parent; every other region shown as an
image. Run make_bench_data.py with --bones 30 --regions 30 for the render
benchmark's 30 bones, 26 region quads and 4 meshes. The format is
engine/dragonbones-runtime/FORMAT.md.
"""
import json
import math
import os

MESHES = 4
WEIGHTED = 2
MESH_VERTICES = 32


def leaf_bone(bones):
    parents = {b['parent'] for b in bones if b['parent']}
    leaves = [b for b in bones if b['name'] not in parents and b['parent']]
    return leaves[-1] if leaves else bones[-1]


def mesh(name, path, weighted_on=None):
    uvs, ring = [], []
    for i in range(MESH_VERTICES):
        angle = 2 * math.pi * i / MESH_VERTICES
        uvs += [round(0.5 + 0.5 * math.cos(angle), 4), round(0.5 + 0.5 * math.sin(angle), 4)]
        ring.append((round(30 * math.cos(angle), 3), round(30 * math.sin(angle), 3)))
    triangles = []
    for i in range(1, MESH_VERTICES - 1):
        triangles += [0, i, i + 1]
    display = {'type': 'mesh', 'name': name, 'path': path, 'width': 60, 'height': 60, 'uvs': uvs,
               'triangles': triangles}
    if weighted_on:
        display['bones'] = weighted_on
        display['weights'] = [v for _ in range(MESH_VERTICES) for v in (2, 0, 0.5, 1, 0.5)]
        display['vertices'] = [v for x, y in ring for v in (x, y, x * 0.5, y * 0.5)]
    else:
        display['vertices'] = [v for x, y in ring for v in (x, y)]
    return display


def write(out, model):
    bones = []
    for bone in model['bones']:
        entry = {'name': bone['name'], 'length': bone['length'],
                 'transform': {'x': bone['x'], 'y': bone['y'], 'skX': bone['rotation'], 'skY': bone['rotation']}}
        if bone['parent']:
            entry['parent'] = bone['parent']
        bones.append(entry)
    leaf = leaf_bone(model['bones'])
    weighted_on = [leaf['parent'], leaf['name']]
    regions = model['regions']
    slots, skin = [], []
    for i, region in enumerate(regions):
        name = 'slot%d' % i
        slots.append({'name': name, 'parent': bones[i % len(bones)]['name']})
        first_mesh = len(regions) - MESHES
        if i >= first_mesh:
            weighted = i >= len(regions) - WEIGHTED
            display = mesh('mesh%d' % i, region['name'], weighted_on if weighted else None)
        else:
            display = {'name': region['name'], 'transform': {'skX': 15 * i, 'skY': 15 * i}}
        skin.append({'name': name, 'display': [display]})
    skeleton = {'name': 'render', 'version': '5.5', 'frameRate': 60,
                'armature': [{'name': 'render', 'bone': bones, 'slot': slots, 'skin': [{'slot': skin}]}]}
    with open(os.path.join(out, 'dragonbones_render_ske.json'), 'w') as f:
        json.dump(skeleton, f)
    page = model['pages'][0]
    atlas = {'name': 'render', 'imagePath': page['file'], 'width': page['width'], 'height': page['height'],
             'SubTexture': [{'name': r['name'], 'x': r['x'], 'y': r['y'], 'width': r['width'],
                             'height': r['height']} for r in regions if r['page'] == 0]}
    with open(os.path.join(out, 'dragonbones_render_tex.json'), 'w') as f:
        json.dump(atlas, f)
    with open(os.path.join(out, 'dragonbones_render.json'), 'w') as f:
        json.dump({'leaf': leaf['name']}, f)
