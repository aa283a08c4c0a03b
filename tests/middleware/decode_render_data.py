#!/usr/bin/env python3
"""Checks dumped middleware render data against the layout, recomputed here.

Usage: decode_render_data.py DIR

DIR holds vertices.bin and indices.bin (the shared buffers after a frame),
one material_<n>.bin per node (its 512-byte record) and scene.json: the nodes
in the order they rendered, each {"material": file, "quads": [[texture,
blendSrc, blendDst, x, y, size], ...]}. Every quad is 4 vertices
(x,y,0,0) (x+s,y,1,0) (x+s,y+s,1,1) (x,y+s,0,1), white, and indices
0 1 2 2 3 0. Prints "ok" and exits 0 when every byte agrees.
"""
import json
import os
import struct
import sys

VERTEX = struct.Struct('<4f4B')
MAX_SEGMENTS = 31
MAX_VERTICES = 65536
QUAD_INDICES = (0, 1, 2, 2, 3, 0)


def main(folder):
    scene = json.load(open(os.path.join(folder, 'scene.json')))
    vertices = open(os.path.join(folder, 'vertices.bin'), 'rb').read()
    indices = open(os.path.join(folder, 'indices.bin'), 'rb').read()
    errors = []
    vertex_count = 0   # vertices written so far in the frame
    index_count = 0    # indices written so far in the frame
    limit_reached = False
    for number, node in enumerate(scene['nodes']):
        record = open(os.path.join(folder, node['material']), 'rb').read()
        words = struct.unpack('<128I', record)
        where = 'node %d' % number
        if words[1] != index_count:
            errors.append('%s: first index offset %d, expected %d' % (where, words[1], index_count))
        segments = []
        for quad in node['quads']:
            texture, src, dst, x, y, size = quad
            if limit_reached or vertex_count + 4 > MAX_VERTICES:
                limit_reached = True
                break
            if not segments or segments[-1][:3] != [texture, src, dst]:
                segments.append([texture, src, dst, 0])
            segments[-1][3] += 6
            expected = [(x, y, 0, 0), (x + size, y, 1, 0), (x + size, y + size, 1, 1), (x, y + size, 0, 1)]
            for k, (ex, ey, eu, ev) in enumerate(expected):
                at = (vertex_count + k) * VERTEX.size
                got = VERTEX.unpack_from(vertices, at)
                if got != (ex, ey, eu, ev, 255, 255, 255, 255):
                    errors.append('%s: vertex %d is %r' % (where, vertex_count + k, got))
            for k, local in enumerate(QUAD_INDICES):
                got = struct.unpack_from('<H', indices, (index_count + k) * 2)[0]
                if got != (local + vertex_count) % 65536:
                    errors.append('%s: index %d is %d' % (where, index_count + k, got))
            vertex_count += 4
            index_count += 6
        drawn = not limit_reached and len(segments) <= MAX_SEGMENTS
        if not drawn:
            if words[0] != 0:
                errors.append('%s: segment count %d, expected 0' % (where, words[0]))
            continue
        if words[0] != len(segments):
            errors.append('%s: segment count %d, expected %d' % (where, words[0], len(segments)))
            continue
        for k, segment in enumerate(segments):
            got = list(words[2 + 4 * k:6 + 4 * k])
            if got != segment:
                errors.append('%s: segment %d is %r, expected %r' % (where, k, got, segment))
    if len(vertices) != vertex_count * VERTEX.size:
        errors.append('vertex buffer holds %d bytes, expected %d' % (len(vertices), vertex_count * VERTEX.size))
    if len(indices) != index_count * 2:
        errors.append('index buffer holds %d bytes, expected %d' % (len(indices), index_count * 2))
    for line in errors[:20]:
        print(line)
    if errors:
        return 1
    print('ok %d nodes, %d vertices, %d indices' % (len(scene['nodes']), vertex_count, index_count))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
