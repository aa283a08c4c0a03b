#!/usr/bin/python3
"""game-runtime binds nothing of JavaScriptCore by name at load time but
what the library declares in its public headers: a symbol it only exports
(a collector member, a debugging call) is looked up at start instead, so a
library update that renames one leaves the program running on its fallback
rather than refused by the dynamic linker before main.

    check_jsc_imports.py RUNTIME

Every undefined dynamic symbol of RUNTIME that libjavascriptcoregtk-4.1
defines must be a C name declared in the library's installed headers."""

import glob
import re
import subprocess
import sys


def undefined(binary):
    out = subprocess.run(["nm", "-D", "--undefined-only", binary], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}


def library_of(binary, soname_part):
    out = subprocess.run(["ldd", binary], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if soname_part in line and "=>" in line:
            return line.split("=>")[1].split()[0]
    return None


def defined(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()}


def public_names():
    names = set()
    for header in glob.glob("/usr/include/webkitgtk-4.1/JavaScriptCore/*.h") + glob.glob(
            "/usr/include/webkitgtk-4.1/jsc/*.h"):
        with open(header, encoding="utf-8", errors="replace") as f:
            names.update(re.findall(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", f.read()))
    return names


def main():
    runtime = sys.argv[1]
    library = library_of(runtime, "libjavascriptcoregtk-4.1")
    if not library:
        print("FAIL: game-runtime does not load libjavascriptcoregtk-4.1")
        return 1
    from_library = sorted(undefined(runtime) & defined(library))
    public = public_names()
    private = [name for name in from_library if name not in public]
    print("%d symbols of %s bound at load time" % (len(from_library), library))
    for name in private:
        print("FAIL: %s is bound by name but not declared in the library's public headers" % name)
    if not from_library:
        print("FAIL: no JavaScriptCore symbol found bound at all (the check reads nothing)")
        return 1
    return 1 if private else 0


if __name__ == "__main__":
    sys.exit(main())
