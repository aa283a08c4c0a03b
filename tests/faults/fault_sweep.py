#!/usr/bin/env python3
"""The fault sweep: fails each call of game-runtime in turn and checks what
one failure costs (tests/faults/README.md).

    fault_sweep.py --runtime GAME_RUNTIME --interposer LIBRARY --work DIR
                   [--plan reduced|full|cases] [--jobs N] [--bound SECONDS]
                   [--kinds open,read,...] [--scenarios first,later]
                   [--at FIRST-LAST] [--errors EIO,...]
                   [--report FILE]

It starts the peers (tests/servers/http_fixture.py, tests/peers' WebSocket
and Socket.IO servers) on 127.0.0.1, writes the session bundle's files
(tests/faults/session plus its config), stores the seed (a "later" start
finds local storage, user defaults and secrets, a finished download, an
installed hot update and one in progress), then runs the session once per
scenario with the interposer counting, and once per point: a scenario, a
kind, k (the k-th counted call of the kind fails) and an error. Every point
runs the session faulted, then the verify run clean in the same folder, and
passes when:
- the faulted run ended by itself within the bound, with no signal;
- its round 2 passed and every use of both rounds ended exactly once (a
  failure the caller heard counts as an end);
- the verify run read back every value stored before (and by round 2);
- nothing is left in the folders that a clean session and verify leave
  out (temporaries of interrupted writes and the like), and the session
  holds no more descriptors or threads at its end than a clean one (within
  SLACK).
Plans: "full" runs every k of every kind (k from 1 to the calls of that kind
the counting run made) with every error of the kind; "reduced" runs every
kind at one k per scenario, with one of its errors in turn, plus the cases
(rows that fail one named call: the sweep's regression rows); "cases" runs
the cases alone. Exit status 1 when a point failed. The report (JSON) lists
every point with its outcome; the summary line gives kinds, points, errors,
runs, failures and the time taken.
"""
import argparse
import concurrent.futures
import hashlib
import io
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)

# The errors each kind of call can return, one of each outcome a caller
# can tell apart (an interruption to make again, a failure of the device or
# file, a limit of the process or the system), in the order the reduced
# plan takes them.
ERRORS = {
    "open": ["EIO", "EMFILE", "EINTR", "EACCES"],
    "read": ["EIO", "EINTR", "EAGAIN"],
    "write": ["EIO", "ENOSPC", "EINTR", "EAGAIN"],
    "access": ["EIO", "EINTR", "ENOMEM"],
    "mkdir": ["EIO", "ENOSPC", "EINTR"],
    "rename": ["EIO", "ENOSPC", "EINTR"],
    "unlink": ["EIO", "EINTR", "EBUSY"],
    "fsync": ["EIO", "ENOSPC", "EINTR"],
    "socket": ["EMFILE", "ENOMEM", "EACCES"],
    "socketpair": ["EMFILE", "ENFILE"],
    "eventfd": ["EMFILE", "ENOMEM"],
    "pipe": ["EMFILE", "ENFILE"],
    "connect": ["EINTR", "EAGAIN", "EACCES"],
    "pthread_create": ["EAGAIN"],
    "random": ["EINTR", "EAGAIN", "EMFILE"],
    "dlopen": ["ENOENT"],
}
KINDS = list(ERRORS)

# Rows that fail one named call: the cases of the classes the sweep found
# (tests/faults/README.md). Each is (name, scenario, kind, k, error, path,
# arm): the k-th call of the kind on a path holding `path` (any path when
# empty), counted from the first call naming a path that holds `arm`.
CASES = [
    ("installed manifest open fails", "later", "open", 1, "EIO", "hot/project.manifest", ""),
    ("installed manifest open runs out of descriptors", "later", "open", 1, "EMFILE", "hot/project.manifest", ""),
    ("installed manifest read fails", "later", "read", 1, "EIO", "hot/project.manifest", ""),
    ("update in progress: its manifest's read fails", "later", "read", 1, "EIO", "project.manifest.temp", ""),
    ("user defaults access fails", "later", "access", 1, "EIO", "UserDefaults.json", ""),
    ("user defaults access interrupted", "later", "access", 1, "EINTR", "UserDefaults.json", ""),
    ("user defaults access out of memory", "later", "access", 1, "ENOMEM", "UserDefaults.json", ""),
    ("writable folder mkdir fails at a first start", "first", "mkdir", 1, "EIO", "Documents", ""),
    ("writable folder mkdir: no space at a first start", "first", "mkdir", 1, "ENOSPC", "Documents", ""),
    ("the WebSocket library's random device", "later", "random", 1, "EMFILE", "/dev/urandom", "fault-arm-websocket"),
    ("the WebSocket library's event descriptor", "later", "eventfd", 1, "EMFILE", "", "fault-arm-websocket"),
    ("the network thread's start", "later", "pthread_create", 1, "EAGAIN", "", "fault-arm-xhr"),
    ("the WebSocket client's start", "later", "pthread_create", 1, "EAGAIN", "", "fault-arm-websocket"),
    ("the audio pool's start", "later", "pthread_create", 2, "EAGAIN", "", "fault-arm-audio"),
    ("the network thread's socketpair", "later", "socketpair", 1, "EMFILE", "", "fault-arm-xhr"),
    ("an update's download: its resume record's removal fails", "first", "unlink", 1, "EIO",
     "hot_temp/a.txt.tmp.meta", ""),
    ("an update's archive: its removal after extraction fails", "first", "unlink", 2, "EIO", "hot_temp/pack.zip", ""),
    ("an update's commit: the look at a downloaded file fails", "later", "access", 1, "EIO",
     "hot2_temp/hot2v3/c.txt", ""),
    ("a sound's length look fails", "later", "access", 2, "EIO", "sound.wav", "fault-arm-audio"),
    ("an update's downloaded manifest: its read fails", "first", "open", 3, "EIO", "hot_state/project.manifest.temp", ""),
    ("the update in progress: the manifest downloaded over its record cannot be read", "later", "open", 4, "EMFILE",
     "hot2_state/project.manifest.temp", ""),
]

# What a clean session holds at its end varies by this much from run to run
# (descriptors, threads: connections kept or closing, helper threads).
SLACK = (4, 3)


def holds(out):
    """The descriptors and threads a session held at its end, or None."""
    for line in out.splitlines():
        if "session: holds " in line:
            words = line.split("session: holds ")[1].split()
            return (int(words[0]), int(words[2]))
    return None


# Files a run may leave that are no leftover of a fault.
IGNORED = ("session.log", "verify.log", "counts.txt", "bundle/")


def die_with_parent():
    """In a child before it runs: killed when the thread that started it ends
    (the driver, killed or not, takes its peers and runs with it)."""
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def log(*parts):
    print(*parts, flush=True)


# ---- Fixtures: served files, the bundle, certificates ----

DOWNLOAD_TEXT = "download body " + "0123456789" * 199 + "\n"


def md5(data):
    return hashlib.md5(data).hexdigest()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def wav(seconds, rate=22050):
    frames = int(seconds * rate)
    data = b"".join(struct.pack("<h", (i % 50 - 25) * 800) for i in range(frames))
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)


class Fixtures:
    """The served tree, the bundle's files and what the session expects."""

    def __init__(self, work):
        self.work = work
        self.served = os.path.join(work, "served")
        self.bundle = os.path.join(work, "bundle")
        self.certs = os.path.join(work, "certs")

    def make_certs(self):
        subprocess.run([sys.executable, os.path.join(TESTS, "servers", "make_certs.py"), self.certs], check=True,
                       stdout=subprocess.DEVNULL)

    def write(self, http_port):
        self.http_port = http_port
        base = "http://127.0.0.1:%d/" % http_port
        write(os.path.join(self.served, "files", "download.txt"), DOWNLOAD_TEXT)
        # "hot": version 2.0 over a shipped 1.0: two files and an archive.
        hot = {"a.txt": b"a of version 2\n", "sub/b.txt": b"b of version 2, in a folder\n"}
        packed = {"z/one.txt": b"one, from the archive\n"}
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in packed.items():
                z.writestr(name, data)
        files = dict(hot, **{"pack.zip": buf.getvalue()})
        assets = {k: {"md5": md5(v), "size": len(v)} for k, v in files.items()}
        assets["pack.zip"]["compressed"] = True
        self.manifests("hot", base + "hot/", "2.0", assets)
        for name, data in files.items():
            write(os.path.join(self.served, "hot", name), data)
        self.hot_files = {k: v.decode() for k, v in dict(hot, **packed).items()}
        # "hot2": version 3.0, whose update the seed stops with "hold" (the
        # fixture's held path) still coming; the other files then leave the
        # server, so only an update that kept them can finish.
        hot2 = {"hot2v3/a.txt": b"a of version 3\n", "hot2v3/b.txt": b"b of version 3\n",
                "hot2v3/c.txt": b"c of version 3\n"}
        assets2 = {k: {"md5": md5(v), "size": len(v)} for k, v in hot2.items()}
        assets2["hold"] = {"md5": md5(b"held"), "size": 4}
        self.manifests("hot2", base, "3.0", assets2)
        for name, data in hot2.items():
            write(os.path.join(self.served, name), data)
        self.hot2_files = dict({k: v.decode() for k, v in hot2.items()}, hold="held")
        # The bundle: the session, the harness, shipped manifests, a sound, an image.
        os.makedirs(self.bundle, exist_ok=True)
        shutil.copy(os.path.join(HERE, "session", "main.js"), self.bundle)
        shutil.copytree(os.path.join(TESTS, "bundles", "common", "jsb-adapter"),
                        os.path.join(self.bundle, "jsb-adapter"), dirs_exist_ok=True)
        write(os.path.join(self.bundle, "sound.wav"), wav(0.1))
        write(os.path.join(self.bundle, "image.png"), png(4, 2, (0, 128, 255, 255)))
        for name, folder in (("hot", "hot/"), ("hot2", "hot2/")):
            write(os.path.join(self.bundle, name + ".manifest"), json.dumps({
                "packageUrl": base + ("hot/" if name == "hot" else ""), "version": "1.0",
                "remoteManifestUrl": base + folder + "project.manifest",
                "remoteVersionUrl": base + folder + "version.manifest", "assets": {}}))
        write(os.path.join(self.work, "fonts.conf"), """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>%s</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
""" % os.path.join(self.work, "fontconfig-cache"))

    def manifests(self, folder, package_url, version, assets):
        """The served project and version manifests of `folder`."""
        base = "http://127.0.0.1:%d/%s/" % (self.http_port, folder)
        manifest = {"packageUrl": package_url, "remoteManifestUrl": base + "project.manifest",
                    "remoteVersionUrl": base + "version.manifest", "version": version, "assets": assets}
        write(os.path.join(self.served, folder, "project.manifest"), json.dumps(manifest))
        write(os.path.join(self.served, folder, "version.manifest"),
              json.dumps({k: v for k, v in manifest.items() if k != "assets"}))

    def after_seed(self):
        """The files the seed downloaded of hot2 leave the server."""
        for name in ("a.txt", "b.txt", "c.txt"):
            os.remove(os.path.join(self.served, "hot2v3", name))


# ---- Peers ----

class Peer:
    def __init__(self, name, command):
        self.name = name
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True,
                                        preexec_fn=die_with_parent)
        line = self.process.stdout.readline().decode().strip()
        if not line.isdigit():
            self.stop()
            sys.exit("fault sweep: the peer %s printed no port: %r" % (name, line))
        self.port = int(line)
        threading.Thread(target=self.drain, daemon=True).start()

    def drain(self):
        for _ in self.process.stdout:
            pass

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_peers(fixtures):
    node = shutil.which("node") or "/usr/bin/node"
    peers = TESTS + "/peers/"
    cert, key = os.path.join(fixtures.certs, "server.pem"), os.path.join(fixtures.certs, "server.key")
    return {
        "http": Peer("http", [sys.executable, TESTS + "/servers/http_fixture.py", "--root", fixtures.served]),
        "ws": Peer("ws", [node, peers + "ws_server.js", "--quiet"]),
        "wss": Peer("wss", [node, peers + "ws_server.js", "--tls", cert, key, "--quiet"]),
        "sio": Peer("sio", [node, peers + "socketio_server.js", "4", "--quiet"]),
    }


# ---- Runs ----

class Sweep:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.fixtures = Fixtures(self.work)
        self.peers = {}
        self.baseline = {}  # scenario: {"counts": {kind: n}, "files": set}
        self.lock = threading.Lock()

    def config(self, mode, scenario, session_passed=False):
        return {
            "mode": mode, "seeded": scenario == "later", "sessionPassed": session_passed,
            "bundle": self.fixtures.bundle + "/",
            "http": "http://127.0.0.1:%d" % self.peers["http"].port,
            "ws": "ws://127.0.0.1:%d/" % self.peers["ws"].port,
            "wss": "wss://127.0.0.1:%d/" % self.peers["wss"].port,
            "sio": "ws://127.0.0.1:%d" % self.peers["sio"].port,
            "hotFiles": self.fixtures.hot_files, "hot2Files": self.fixtures.hot2_files,
        }

    def environment(self, home):
        env = {k: v for k, v in os.environ.items() if not k.startswith("FAULT_") and k != "LD_PRELOAD"}
        env.update({
            "EGL_PLATFORM": "surfaceless", "LANG": "C", "GAME_RUNTIME_TEST_HOOKS": "1",
            "FONTCONFIG_FILE": os.path.join(self.work, "fonts.conf"),
            "ENGINE_CA_FILES": os.path.join(self.fixtures.certs, "ca.pem"),
            "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.work, "cache"), "DISPLAY": "", "WAYLAND_DISPLAY": "",
            "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""),
        })
        return env

    def run(self, home, mode, scenario, fault=None, session_passed=False, output="run.log"):
        """One run of the runtime in the folder `home` (its writable folder
        "Documents" inside). Answers (status or None for a hang, output)."""
        bundle = os.path.join(home, "bundle")
        os.makedirs(bundle, exist_ok=True)
        for name in os.listdir(self.fixtures.bundle):
            link = os.path.join(bundle, name)
            if not os.path.lexists(link):
                os.symlink(os.path.join(self.fixtures.bundle, name), link)
        with open(os.path.join(bundle, "config.js"), "w") as f:
            f.write("window.session = %s;\n" % json.dumps(self.config(mode, scenario, session_passed)))
        env = self.environment(home)
        if fault is not None:
            env["LD_PRELOAD"] = self.args.interposer
            env["FAULT_COUNTS"] = os.path.join(home, "counts.txt")
            env["FAULT_BY_OBJECT"] = "1" if not fault else "0"
            env["FAULT_UNTIL"] = "fault-round-2"
            env.update({("FAULT_" + k.upper()): str(v) for k, v in fault.items() if v not in (None, "")})
        command = [self.args.runtime, "--bundle", bundle, "--writable", os.path.join(home, "Documents") + "/",
                   "--headless", "--fast", "--frames", "2000000000"]
        with open(os.path.join(home, output), "wb") as out:
            process = subprocess.Popen(command, env=env, stdout=out, stderr=subprocess.STDOUT, cwd=home,
                                       stdin=subprocess.DEVNULL, start_new_session=True,
                                       preexec_fn=die_with_parent)
            try:
                status = process.wait(self.args.bound)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                status = None
        with open(os.path.join(home, output), errors="replace") as f:
            return status, f.read()

    def counts(self, home):
        counts, failed = {}, []
        path = os.path.join(home, "counts.txt")
        if os.path.exists(path):
            for line in open(path, errors="replace"):
                parts = line.split()
                if parts[:1] == ["count"]:
                    counts[parts[1]] = int(parts[2])
                elif parts[:1] == ["failed"]:
                    failed.append(line.strip())
        return counts, failed

    def files(self, home):
        found = set()
        for root, dirs, names in os.walk(home):
            for name in names + [d + "/" for d in dirs]:
                rel = os.path.relpath(os.path.join(root, name), home)
                if not rel.startswith(IGNORED):
                    found.add(rel)
        return found

    def fresh_home(self, scenario, name):
        home = os.path.join(self.work, "runs", name)
        shutil.rmtree(home, ignore_errors=True)
        if scenario == "later":
            shutil.copytree(os.path.join(self.work, "seed"), home, symlinks=True,
                            ignore=shutil.ignore_patterns("bundle", "*.log", "counts.txt"))
        else:
            os.makedirs(home)
        return home

    # ---- The steps ----

    def prepare(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.fixtures.make_certs()
        # The port of the HTTP fixture goes into the manifests: start it on
        # the served folder before writing it.
        os.makedirs(self.fixtures.served)
        self.peers = start_peers(self.fixtures)
        self.fixtures.write(self.peers["http"].port)
        seed = os.path.join(self.work, "seed")
        os.makedirs(seed)
        status, out = self.run(seed, "seed", "later", output="seed.log")
        if status != 0 or "session: done" not in out:
            sys.exit("fault sweep: the seed run failed (status %s):\n%s" % (status, out[-4000:]))
        subprocess.run(["curl", "-s", "-o", "/dev/null", "http://127.0.0.1:%d/release" % self.peers["http"].port])
        self.fixtures.after_seed()
        # What a kill during a write leaves: the stores' temporaries named
        # after a process that has ended (pid_max names none, ever: a real
        # process id would come back to life as the sweep's runs come and go).
        with open("/proc/sys/kernel/pid_max") as f:
            dead = int(f.read())
        planted = ["Documents/UserDefaults.json.tmp-%d-0" % dead,
                   "Documents/.sdk-secrets.tmp-%d-1" % dead,
                   "config/game-runtime/sdk-secret.key.new-%d" % dead]
        for name in planted:
            write(os.path.join(seed, name), "left by a write a kill interrupted")
        self.problems = []
        for scenario in self.args.scenarios:
            home = self.fresh_home(scenario, "baseline-" + scenario)
            status, out = self.run(home, "session", scenario, fault={}, output="session.log")
            counts, _ = self.counts(home)
            held = holds(out)
            if status != 0 or "session: done" not in out:
                sys.exit("fault sweep: the clean %s session failed (status %s):\n%s" % (scenario, status, out[-6000:]))
            status, out = self.run(home, "verify", scenario, session_passed=True, output="verify.log")
            if status != 0 or "session: done" not in out:
                sys.exit("fault sweep: the clean %s verify run failed (status %s):\n%s" % (scenario, status, out[-6000:]))
            self.baseline[scenario] = {"counts": counts, "files": self.files(home), "holds": held}
            left = [name for name in planted if scenario == "later" and os.path.exists(os.path.join(home, name))]
            if left:
                self.problems.append({"case": "temporaries of interrupted writes are cleared at the next start",
                                      "scenario": scenario, "kind": "", "at": 0, "errno": "", "reached": True,
                                      "failed_call": "", "problems": ["left behind: " + ", ".join(left)],
                                      "seconds": 0, "home": home})
            log("fault sweep: %s start counts %s" % (scenario, " ".join("%s=%d" % kv for kv in counts.items())))

    def points(self):
        plan = self.args.plan
        points = []
        if plan in ("reduced", "cases"):
            for name, scenario, kind, k, error, path, arm in CASES:
                if scenario in self.args.scenarios and self.args.cases in name:
                    points.append({"case": name, "scenario": scenario, "kind": kind, "at": k, "errno": error,
                                   "path": path, "arm": arm})
        if plan == "cases":
            return points
        for s, scenario in enumerate(self.args.scenarios):
            counts = self.baseline[scenario]["counts"]
            for i, kind in enumerate(self.args.kinds):
                n = counts.get(kind, 0)
                if n == 0:
                    continue
                if plan == "full":
                    errors = [e for e in ERRORS[kind] if not self.args.errors or e in self.args.errors]
                    for k in range(max(1, self.args.at[0]), min(n, self.args.at[1]) + 1):
                        for error in errors or ERRORS[kind][:1]:
                            points.append({"scenario": scenario, "kind": kind, "at": k, "errno": error})
                else:
                    # One point per kind and scenario: the middle call at a
                    # later start, one a third of the way at a first start,
                    # the kind's errors taken in turn.
                    k = (n + 1) // 2 if s % 2 == 0 else max(1, n // 3)
                    error = ERRORS[kind][(i + s) % len(ERRORS[kind])]
                    points.append({"scenario": scenario, "kind": kind, "at": k, "errno": error})
        return points

    def point(self, index, p):
        name = "p%05d" % index
        home = self.fresh_home(p["scenario"], name)
        fault = {"kind": p["kind"], "at": p["at"], "errno": p["errno"], "path": p.get("path"), "arm": p.get("arm")}
        started = time.time()
        status, out = self.run(home, "session", p["scenario"], fault=fault, output="session.log")
        _, failed = self.counts(home)
        problems = []
        if status is None:
            problems.append("hang: no end within %d s" % self.args.bound)
        elif status < 0:
            problems.append("crash: signal %d" % -status)
        session_passed = status == 0 and "session: done" in out and " 0 failed" in out
        # A start the runtime refuses or ends with its reason (the bundle
        # could not be looked at, the game's scripts could not be read) is
        # heard by whoever started it.
        # So is a require of the game's own script that gave nothing: the
        # runtime printed why, and the session stops at once.
        refused = ((status == 2 and any(l.startswith("game-runtime: ") and ": " in l[14:] for l in out.splitlines()))
                   or (status == 1 and "game-runtime: start failed" in out)
                   or ("session: a script of the game could not be loaded" in out and "Failed to invoke require" in out
                       and "/bundle/" in (failed[0] if failed else "")))
        if status is not None and status >= 0 and not session_passed and not refused:
            lines = [l for l in out.splitlines() if l.startswith(("session:", "FAIL", "JS: FAIL")) and
                     (" round 2 " in l or "ended again" in l or "never ended" in l or "FAIL" in l)]
            problems.append("session: " + ("; ".join(lines[-6:]) if lines else "status %s, no result" % status))
        vstatus, vout = self.run(home, "verify", p["scenario"], session_passed=session_passed, output="verify.log")
        if vstatus != 0 or "session: done" not in vout or " 0 failed" not in vout:
            lines = [l for l in vout.splitlines() if "FAIL" in l or "failed:" in l]
            problems.append("verify: " + ("; ".join(lines[-4:]) if lines else "status %s" % vstatus))
        held, base = holds(out), self.baseline[p["scenario"]]["holds"]
        if held and base and (held[0] > base[0] + SLACK[0] or held[1] > base[1] + SLACK[1]):
            problems.append("holds %d descriptors and %d threads at the end, a clean run %d and %d" % (held + base))
        left = sorted(self.files(home) - self.baseline[p["scenario"]]["files"])
        left = [f for f in left if not f.startswith("Documents/dl/round")]
        if left:
            problems.append("left behind: " + ", ".join(left[:8]))
        result = dict(p, reached=bool(failed), failed_call=failed[0] if failed else "", problems=problems,
                      seconds=round(time.time() - started, 1), home=home)
        if not problems and not self.args.keep:
            shutil.rmtree(home, ignore_errors=True)
        return result

    def sweep(self):
        started = time.time()
        self.prepare()
        points = self.points()
        log("fault sweep: %d points (%s plan), %d at once" % (len(points), self.args.plan, self.args.jobs))
        results = list(self.problems)
        for r in results:
            log("FAILED %s: %s" % (r["case"], " | ".join(r["problems"])))
        pool = concurrent.futures.ThreadPoolExecutor(self.args.jobs)
        try:
            futures = {pool.submit(self.point, i, p): i for i, p in enumerate(points)}
            for future in concurrent.futures.as_completed(futures):
                r = future.result()
                results.append(r)
                label = r.get("case") or "%s %s #%d %s" % (r["scenario"], r["kind"], r["at"], r["errno"])
                if r["problems"]:
                    log("FAILED %s: %s\n    call: %s\n    folder: %s" % (label, " | ".join(r["problems"]),
                                                                   r["failed_call"] or "(not reached)", r["home"]))
                elif self.args.verbose:
                    log("ok %s%s" % (label, "" if r["reached"] else " (not reached)"))
        finally:
            # An ending sweep (a signal, an error) runs no further point.
            pool.shutdown(wait=True, cancel_futures=True)
        for peer in self.peers.values():
            peer.stop()
        failures = [r for r in results if r["problems"]]
        kinds = sorted({r["kind"] for r in results if r["kind"]})
        errors = sorted({r["errno"] for r in results})
        summary = {
            "plan": self.args.plan, "scenarios": self.args.scenarios, "kinds": len(kinds), "points": len(results),
            "reached": sum(1 for r in results if r["reached"]), "errors": errors, "runs": 2 * len(results) + 1 + 2 * len(self.args.scenarios),
            "failures": len(failures), "seconds": round(time.time() - started),
            "counts": {s: b["counts"] for s, b in self.baseline.items()},
        }
        if self.args.report:
            with open(self.args.report, "w") as f:
                json.dump({"summary": summary, "points": sorted(results, key=lambda r: r["home"])}, f, indent=1)
        log("fault sweep: %(kinds)d kinds, %(points)d points (%(reached)d reached), errors %(errors)s, "
            "%(runs)d runs, %(failures)d failed, %(seconds)d s" % summary)
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--interposer", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--plan", choices=("reduced", "full", "cases"), default="reduced")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--bound", type=int, default=40, help="seconds one run may take")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--scenarios", default="later,first")
    parser.add_argument("--at", default="1-1000000", help="only these k of the full plan (FIRST-LAST)")
    parser.add_argument("--errors", default="",
                        help="only these errors of the full plan (a kind that can return none of them: its first)")
    parser.add_argument("--cases", default="", help="only the cases whose name holds this text (the cases plan)")
    parser.add_argument("--report")
    parser.add_argument("--keep", action="store_true", help="keep the folders of passed points")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    args.runtime = os.path.abspath(args.runtime)
    args.interposer = os.path.abspath(args.interposer)
    args.kinds = [k for k in args.kinds.split(",") if k]
    args.at = [int(x) for x in args.at.split("-")]
    args.scenarios = [s for s in args.scenarios.split(",") if s]
    args.errors = [e for e in args.errors.split(",") if e]
    for kind in args.kinds:
        if kind not in ERRORS:
            sys.exit("fault sweep: no kind %s" % kind)
    sweep = Sweep(args)
    # A SIGTERM ends the sweep as an exception does: its peers stop.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        sys.exit(sweep.sweep())
    finally:
        for peer in sweep.peers.values():
            peer.stop()


if __name__ == "__main__":
    main()
