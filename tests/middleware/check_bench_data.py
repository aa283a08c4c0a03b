#!/usr/bin/env python3
"""Runs tools/skeletal/make_bench_data.py into a fresh folder and checks its
shared part: the bone tree, and atlas pages that Pillow reads back with every
region in its flat colour and nothing outside the regions."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image


def main(source_dir):
    out = tempfile.mkdtemp(prefix='bench-data-')
    script = os.path.join(source_dir, 'tools', 'skeletal', 'make_bench_data.py')
    subprocess.run([sys.executable, script, out, '--bones', '12', '--regions', '40', '--page-size', '64'], check=True)
    model = json.load(open(os.path.join(out, 'shared.json')))
    failures = []
    bones = model['bones']
    names = [b['name'] for b in bones]
    if len(bones) != 12 or names[0] != 'root' or bones[0]['parent'] is not None:
        failures.append('bone tree: %r' % names)
    for i, bone in enumerate(bones[1:], 1):
        if bone['parent'] not in names[:i]:
            failures.append('bone %s has parent %r that is not an earlier bone' % (bone['name'], bone['parent']))
    if len(model['pages']) < 2:
        failures.append('40 regions on 64-pixel pages need more than one page')
    covered = {}
    for region in model['regions']:
        page = Image.open(os.path.join(out, model['pages'][region['page']]['file'])).convert('RGBA')
        for x, y in ((region['x'], region['y']),
                     (region['x'] + region['width'] - 1, region['y'] + region['height'] - 1),
                     (region['x'] + region['width'] // 2, region['y'] + region['height'] // 2)):
            if list(page.getpixel((x, y))) != region['colour']:
                failures.append('%s at (%d, %d): %r, expected %r' % (region['name'], x, y, page.getpixel((x, y)),
                                                                     region['colour']))
        covered.setdefault(region['page'], 0)
        covered[region['page']] += region['width'] * region['height']
    for index, info in enumerate(model['pages']):
        page = Image.open(os.path.join(out, info['file'])).convert('RGBA')
        opaque = sum(1 for p in page.getdata() if p[3] == 255)
        if opaque != covered.get(index, 0):
            failures.append('%s: %d opaque pixels, regions cover %d' % (info['file'], opaque, covered.get(index, 0)))
    # Same seed, same bytes.
    again = tempfile.mkdtemp(prefix='bench-data-')
    subprocess.run([sys.executable, script, again, '--bones', '12', '--regions', '40', '--page-size', '64'], check=True)
    for name in ['shared.json'] + [p['file'] for p in model['pages']]:
        if open(os.path.join(out, name), 'rb').read() != open(os.path.join(again, name), 'rb').read():
            failures.append('%s differs between two runs' % name)
    shutil.rmtree(out)
    shutil.rmtree(again)
    for line in failures[:20]:
        print(line)
    print('%d failures' % len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
