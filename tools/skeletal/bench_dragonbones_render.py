"""The DragonBones render writer of the shared skeletal bench data
(make_bench_data.py).

write(out, model) adds dragonbones_render_ske.json and
dragonbones_render_tex.json: one armature "render" on the shared bone tree,
one slot per region on bone i (mod the bone count), the last four regions
shown as meshes of 32 vertices (a ring fanned from its first vertex), the
first two of them unweighted and the last two weighted, each vertex on the
tree's last leaf bone and that bone's parent; every other region shown as an
image. Run make_bench_data.py with --bones 30 --regions 30 for the render
benchmark's 30 bones, 26 region quads and 4 meshes. Two looping animations
for the frame benchmark: "idle" (every bone turns a little) and "walk"
(every bone moves, turns and scales, four slots tint, the first mesh
deforms, one slot changes place in the draw order; fade-in time 0.2 s). Two
IK constraints (ik_constraints): a two-bone chain and a one-bone aim at a
weight of 0.5, on bones apart from the leaf and its parent (whose turning
the render benchmark times) and aimed at bones outside their own branches,
which the animations move. The format is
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
    display['vertices'] = [v for x, y in ring for v in (x, y)]
    if weighted_on:
        # The tool's layout: armature bone indices, bound at the origin.
        display['weights'] = [v for _ in range(MESH_VERTICES) for v in (2, weighted_on[0], 0.5, weighted_on[1], 0.5)]
        display['slotPose'] = [1, 0, 0, 1, 0, 0]
        display['bonePose'] = [v for b in weighted_on for v in (b, 1, 0, 0, 1, 0, 0)]
    return display


def ik_constraints(bones, leaf):
    parent = {b['name']: b.get('parent') for b in bones}

    def ancestors(name):
        out = []
        while parent.get(name):
            name = parent[name]
            out.append(name)
        return out

    def descends(name, of):
        return name == of or of in ancestors(name)

    spared = {leaf['name'], leaf['parent']}
    # The constrained bones, deepest first; none is the leaf or its parent
    # and no chain's parent is either.
    usable = [b['name'] for b in bones
              if parent[b['name']] and b['name'] not in spared and parent[b['name']] not in spared]
    usable.sort(key=lambda n: -len(ancestors(n)))
    chained = usable[0]
    aimed = next(n for n in usable if n != chained and n != parent[chained]
                 and not descends(n, chained) and not descends(chained, n))

    def target_for(moved):
        return next(b['name'] for b in bones if parent[b['name']] and b['name'] not in spared
                    and not any(descends(b['name'], m) for m in moved) and b['name'] not in moved)

    return [{'name': 'reach', 'bone': chained, 'target': target_for([parent[chained], chained]), 'chain': 1,
             'bendPositive': False},
            {'name': 'look', 'bone': aimed, 'target': target_for([aimed]), 'weight': 0.5}]


def animations(bones, slots, first_mesh):
    idle = {'name': 'idle', 'duration': 60, 'playTimes': 0,
            'bone': [{'name': b['name'], 'rotateFrame': [{'duration': 30, 'tweenEasing': 0, 'rotate': 0},
                                                          {'duration': 30, 'tweenEasing': 0, 'rotate': 5},
                                                          {'duration': 0, 'rotate': 0}]} for b in bones]}
    walk_bones = []
    for i, b in enumerate(bones):
        walk_bones.append({
            'name': b['name'],
            'translateFrame': [{'duration': 20, 'tweenEasing': 0, 'x': 0, 'y': 0},
                               {'duration': 20, 'tweenEasing': 0, 'x': 3, 'y': i % 4},
                               {'duration': 0, 'x': 0, 'y': 0}],
            'rotateFrame': [{'duration': 20, 'curve': [0.25, 0, 0.75, 1], 'rotate': -10},
                            {'duration': 20, 'curve': [0.25, 0, 0.75, 1], 'rotate': 10},
                            {'duration': 0, 'rotate': -10}],
            'scaleFrame': [{'duration': 20, 'tweenEasing': 1, 'x': 1, 'y': 1},
                           {'duration': 20, 'tweenEasing': -1, 'x': 1.1, 'y': 0.9},
                           {'duration': 0, 'x': 1, 'y': 1}]})
    walk_slots = [{'name': slots[i]['name'],
                   'colorFrame': [{'duration': 20, 'tweenEasing': 0, 'value': {'rM': 100}},
                                  {'duration': 20, 'tweenEasing': 0, 'value': {'rM': 50, 'aM': 80}},
                                  {'duration': 0, 'value': {'rM': 100}}]} for i in range(4)]
    ring = [v for i in range(MESH_VERTICES) for v in (2 * math.cos(i), 2 * math.sin(i))]
    mesh_slot = slots[first_mesh]['name']
    walk = {'name': 'walk', 'duration': 40, 'playTimes': 0, 'fadeInTime': 0.2, 'bone': walk_bones,
            'slot': walk_slots,
            'ffd': [{'name': 'mesh%d' % first_mesh, 'slot': mesh_slot,
                     'frame': [{'duration': 20, 'tweenEasing': 0},
                               {'duration': 20, 'tweenEasing': 0, 'offset': 0,
                                'vertices': [round(v, 3) for v in ring]},
                               {'duration': 0}]}],
            'zOrder': {'frame': [{'duration': 20, 'zOrder': [0, 3]}, {'duration': 20}]}}
    return [idle, walk]


def write(out, model):
    bones = []
    for bone in model['bones']:
        entry = {'name': bone['name'], 'length': bone['length'],
                 'transform': {'x': bone['x'], 'y': bone['y'], 'skX': bone['rotation'], 'skY': bone['rotation']}}
        if bone['parent']:
            entry['parent'] = bone['parent']
        bones.append(entry)
    leaf = leaf_bone(model['bones'])
    names = [b['name'] for b in bones]
    weighted_on = [names.index(leaf['parent']), names.index(leaf['name'])]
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
                'armature': [{'name': 'render', 'bone': bones, 'slot': slots, 'ik': ik_constraints(bones, leaf),
                              'skin': [{'slot': skin}],
                              'animation': animations(bones, slots, len(regions) - MESHES)}]}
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
