"""Writes a "spine-skel" test bundle: the scripts of SOURCE with the harness
link resolved, the walker twins of tests/data/spine/skel38, the fixtures'
atlas and the walker cut short (cut.skel) under data/, and form.js naming
the twin the frame shows ("json" when OUT's name ends in -json, else
"skel").

usage: make_spine_skel_bundle.py SOURCE OUT
"""
import os
import shutil
import sys

source, out = sys.argv[1], sys.argv[2]
if os.path.exists(out):
    shutil.rmtree(out)
shutil.copytree(source, out, symlinks=False)
data = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'spine')
os.makedirs(os.path.join(out, 'data'), exist_ok=True)
for name in ('skel38/walker.skel', 'skel38/walker.json', 'editor/fixtures.atlas'):
    shutil.copy(os.path.join(data, name), os.path.join(out, 'data', os.path.basename(name)))
# The export cut short in its string table: the binary reader refuses it by place.
with open(os.path.join(data, 'skel38', 'walker.skel'), 'rb') as f:
    whole = f.read()
with open(os.path.join(out, 'data', 'cut.skel'), 'wb') as f:
    f.write(whole[:120])
form = 'json' if os.path.basename(os.path.normpath(out)).endswith('-json') else 'skel'
with open(os.path.join(out, 'form.js'), 'w') as f:
    f.write("var FORM = '%s';\n" % form)
