#!/usr/bin/env python3
"""game-runtime's start, headless without a display, on an empty bundle:
the start-up marks come in order (exec, main, GL, script engine, scripts,
first frame) and, at the first frame, neither WebKitGTK nor GTK nor the web
view module is in the process: a game that shows no page never loads them.

usage: check_startup.py GAME_RUNTIME WORK_DIR
"""
import os
import subprocess
import sys
import time

runtime, work = sys.argv[1], sys.argv[2]
bundle = os.path.join(work, "empty")
os.makedirs(os.path.join(bundle, "jsb-adapter"), exist_ok=True)
with open(os.path.join(bundle, "jsb-adapter", "jsb-builtin.js"), "w") as f:
    f.write("// no adapter\n")
with open(os.path.join(bundle, "main.js"), "w") as f:
    f.write("function gameTick() {}\n")

env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
env["GAME_RUNTIME_STARTUP_PHASES"] = "1"
maps_file = os.path.join(work, "maps.txt")
if os.path.exists(maps_file):
    os.remove(maps_file)
env["GAME_RUNTIME_MEMORY_MAPS"] = maps_file
env.setdefault("EGL_PLATFORM", "surfaceless")
spawned = time.monotonic_ns()
child = subprocess.Popen([runtime, "--bundle", bundle, "--headless", "--frames", "60", "--fast"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True)
failures = []
marks = None
maps = ""
output = []
for line in child.stdout:
    output.append(line)
    if "game-runtime: start-up marks:" in line and marks is None:
        # The process is still running its other frames: its mappings are those of the first frame.
        with open(f"/proc/{child.pid}/maps") as f:
            maps = f.read()
        words = line.split("start-up marks:")[1].split()
        marks = [(words[i], int(words[i + 1]), int(words[i + 2])) for i in range(0, len(words), 3)]
status = child.wait()
if status != 0:
    failures.append(f"exit status {status}")
if marks is None:
    failures.append("no start-up marks line")
else:
    names = [m[0] for m in marks]
    if names != ["main", "gl", "jsc", "script", "frame"]:
        failures.append(f"marks {names}")
    stamps = [spawned] + [m[1] for m in marks]
    if any(b < a for a, b in zip(stamps, stamps[1:])):
        failures.append(f"monotonic marks out of order: {stamps}")
    cpu = [m[2] for m in marks]
    if any(c < 0 for c in cpu) or any(b < a for a, b in zip(cpu, cpu[1:])):
        failures.append(f"CPU marks out of order: {cpu}")
for name in ("libwebkit2gtk", "libgtk-3", "libgame-runtime-webkit"):
    if name in maps:
        failures.append(f"{name} is loaded at the first frame")
if any(line.startswith("web view:") for line in output):
    failures.append("a web view line without a page view")
try:
    with open(maps_file) as f:
        written = f.read().splitlines()
except OSError as e:
    written = []
    failures.append(f"no memory maps written: {e}")
if written:
    head = written[0].split()
    if head[:3] != ["#", "malloc", "arenas"] or len(head) != 8 or not all(w.isdigit() for w in head[3::2][:3]):
        failures.append(f"malloc line {written[0]!r}")
    if not any(line.endswith("/game-runtime") for line in written) or not any(
            line.startswith("Rss:") for line in written):
        failures.append("the memory maps hold no game-runtime mapping or no Rss line")
    peak = [line.split() for line in written if line.startswith("# peak rss ")]
    rss = sum(int(line.split()[1]) for line in written if line.startswith("Rss:"))
    # The peak comes from the kernel's resident counters, which each CPU
    # keeps a share of and folds in by batches (max(32, 2 x CPUs) pages);
    # the maps count every page. 116 kB apart in one loaded run.
    cpus = os.cpu_count() or 1
    slack_kb = max(32, 2 * cpus) * cpus * os.sysconf("SC_PAGE_SIZE") // 1024
    if len(peak) != 1 or not peak[0][3].isdigit() or not rss <= int(peak[0][3]) + slack_kb < 4 * 1024 * 1024:
        failures.append(f"peak line {peak} against the maps' Rss {rss} kB")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.stdout.write("".join(output[-20:]))
    sys.exit(1)
print("start-up marks in order; no WebKitGTK, GTK or web view module at the first frame; memory maps written")
