#!/usr/bin/env python3
"""Runs the webview-exit bundle twice on WebKitGTK under Xvfb, with one
writable folder, against the local fixture server (tests/servers/http_fixture.py):
the first run writes and calls close(), the second finds what it wrote.

    run_webview_exit.py RUNTIME XVFB_RUN BUNDLE WORK

Exit 77 (skipped) without xvfb-run.
"""
import os
import shutil
import signal
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))


def run(args, env):
    # Its own session, so that a time-out ends the runtime too and not only
    # xvfb-run, and what the run printed until then is shown.
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        err += "\nthe run did not end within 300 s\n"
    sys.stdout.write(out)
    sys.stderr.write(err)
    return proc.returncode, out


def main():
    runtime, xvfb, bundle, work = sys.argv[1:5]
    if not xvfb or not os.access(xvfb, os.X_OK):
        print("xvfb-run is missing: skipped")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    server = subprocess.Popen([sys.executable, os.path.join(here, "..", "servers", "http_fixture.py"), "--port", "0"],
                              stdout=subprocess.PIPE, text=True)
    try:
        with open(os.path.join(work, "peer-port"), "w") as f:
            f.write(server.stdout.readline().strip())
        env = dict(os.environ, EGL_PLATFORM="surfaceless")
        for phase, must in [("write", "download finished"), ("check", None)]:
            with open(os.path.join(work, "phase"), "w") as f:
                f.write(phase)
            print("--- %s run" % phase)
            status, out = run([xvfb, "-a", "-s", "-screen 0 640x480x24 -noreset", runtime, "--bundle", bundle,
                               "--writable", work, "--frames", "3000", "--headless"], env)
            if status != 0 or "passed, 0 failed" not in out or (must and must not in out):
                print("the %s run failed with status %d" % (phase, status))
                return 1
    finally:
        server.terminate()
        server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
