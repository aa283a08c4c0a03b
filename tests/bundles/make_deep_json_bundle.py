"""Writes the "deep-json" test bundle: the scripts of SOURCE, the harness and
a "project.json" whose service-class list nests 200,000 levels deep.

usage: make_deep_json_bundle.py SOURCE OUT
"""
import os
import shutil
import sys

source, out = sys.argv[1], sys.argv[2]
shutil.copytree(source, out, symlinks=False)
levels = 200000
with open(os.path.join(out, 'project.json'), 'w') as f:
    f.write('{"serviceClassPath": ' + '[' * levels + ']' * levels + '}')
