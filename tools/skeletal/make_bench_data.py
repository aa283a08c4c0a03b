#!/usr/bin/env python3
"""Writes the skeletal-animation benchmark and test data.

Usage: make_bench_data.py OUT [--bones N] [--regions N] [--page-size N] [--seed S]

The part both runtimes share is written here: a bone tree of N bones, the
layout of the regions on the atlas pages, and the pages themselves (PNG,
each region filled with its own flat colour, written with zlib and struct;
the one page writer, also used by the runtimes' test data). OUT/shared.json
describes it all. Then each runtime's writer module that is present beside
this file (bench_dragonbones.py, bench_spine.py) is loaded by name and called
as write(out, model) to add its own files. The seed is fixed unless given.
"""
import argparse
import importlib.util
import json
import os
import random
import struct
import sys
import zlib

WRITER_MODULES = ('bench_dragonbones', 'bench_spine', 'bench_dragonbones_render')


def png_bytes(width, height, rgba_rows):
    """An RGBA8 PNG of the given rows (each a bytes object of width * 4)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    raw = b''.join(b'\x00' + row for row in rgba_rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
            chunk(b'IEND', b''))


def write_page(path, size, regions):
    """A size x size page, transparent, each region filled with its colour."""
    pixels = [bytearray(size * 4) for _ in range(size)]
    for region in regions:
        colour = bytes(region['colour'])
        for y in range(region['y'], region['y'] + region['height']):
            row = pixels[y]
            row[region['x'] * 4:(region['x'] + region['width']) * 4] = colour * region['width']
    with open(path, 'wb') as out:
        out.write(png_bytes(size, size, [bytes(row) for row in pixels]))


def bone_tree(count, rng):
    """count bones: "root" first, every other bone's parent an earlier bone."""
    bones = [{'name': 'root', 'parent': None, 'length': 0.0, 'x': 0.0, 'y': 0.0, 'rotation': 0.0}]
    for i in range(1, count):
        parent = bones[rng.randrange(0, i)]['name']
        bones.append({'name': 'bone%d' % i, 'parent': parent, 'length': float(rng.randint(10, 60)),
                      'x': float(rng.randint(-40, 40)), 'y': float(rng.randint(-40, 40)),
                      'rotation': float(rng.randint(-180, 180))})
    return bones


def region_layout(count, page_size, rng):
    """count regions packed in rows onto pages of page_size; a distinct
    opaque colour each."""
    regions, page, x, y, row_height = [], 0, 0, 0, 0
    for i in range(count):
        width, height = rng.randint(8, 32), rng.randint(8, 32)
        if x + width > page_size:
            x, y, row_height = 0, y + row_height, 0
        if y + height > page_size:
            page, x, y, row_height = page + 1, 0, 0, 0
        colour = [(37 * i + 40) % 256, (91 * i + 80) % 256, (151 * i + 120) % 256, 255]
        regions.append({'name': 'region%d' % i, 'page': page, 'x': x, 'y': y, 'width': width,
                        'height': height, 'colour': colour})
        x += width
        row_height = max(row_height, height)
    return regions, page + 1


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('out')
    parser.add_argument('--bones', type=int, default=30)
    parser.add_argument('--regions', type=int, default=20)
    parser.add_argument('--page-size', type=int, default=128)
    parser.add_argument('--seed', type=int, default=20240601)
    args = parser.parse_args(argv)
    if args.bones < 1 or args.regions < 0 or args.page_size < 32:
        parser.error('at least one bone, no negative region count, pages of 32 pixels or more')
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    bones = bone_tree(args.bones, rng)
    regions, page_count = region_layout(args.regions, args.page_size, rng)
    pages = []
    for page in range(page_count):
        name = 'page%d.png' % page
        write_page(os.path.join(args.out, name), args.page_size, [r for r in regions if r['page'] == page])
        pages.append({'file': name, 'width': args.page_size, 'height': args.page_size})
    model = {'seed': args.seed, 'bones': bones, 'regions': regions, 'pages': pages}
    with open(os.path.join(args.out, 'shared.json'), 'w') as out:
        json.dump(model, out, indent=1)
    here = os.path.dirname(os.path.abspath(__file__))
    for name in WRITER_MODULES:
        path = os.path.join(here, name + '.py')
        if not os.path.exists(path):
            continue
        spec = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        module.write(args.out, model)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
