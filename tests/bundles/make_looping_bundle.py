"""Writes a copy of the bundle SOURCE in which the file LOOPING_FILE (a path
in the bundle, from the environment) is a link to itself: every look at it
fails with ELOOP, a failure that is not a missing file.

usage: make_looping_bundle.py SOURCE OUT
"""
import os
import shutil
import sys


def main():
    source, out = sys.argv[1], sys.argv[2]
    looping = os.environ["LOOPING_FILE"]
    shutil.copytree(source, out)
    path = os.path.join(out, looping)
    if os.path.lexists(path):
        os.remove(path)
    os.symlink(os.path.basename(path), path)
    try:
        os.stat(path)
    except OSError as error:
        if error.errno == 40:  # ELOOP
            return 0
    print("make_looping_bundle: %s does not loop" % path, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
