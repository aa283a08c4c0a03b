"""Writes the "dragonbones" test bundle: the scripts of SOURCE with the
harness and renderer links resolved, and the "hero" skeleton and atlas of
tests/data/dragonbones under data/.

usage: make_dragonbones_bundle.py SOURCE OUT
"""
import os
import shutil
import sys

source, out = sys.argv[1], sys.argv[2]
if os.path.exists(out):
    shutil.rmtree(out)
shutil.copytree(source, out, symlinks=False)
data = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'dragonbones')
os.makedirs(os.path.join(out, 'data'), exist_ok=True)
for name in ('hero.json', 'hero_tex.json'):
    shutil.copy(os.path.join(data, name), os.path.join(out, 'data', name))
