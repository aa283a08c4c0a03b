#!/usr/bin/env python3
"""Runs the webview-page bundle on WebKitGTK under Xvfb against the local
fixture server (tests/servers/http_fixture.py, serving the bundle folder).

    run_webview_page.py RUNTIME XVFB_RUN BUNDLE WORK [--window]

Exit 77 (skipped) without xvfb-run. With --window the run is windowed and
its screenshot must show the page (green) over the game frame.
"""
import os
import shutil
import signal
import subprocess
import struct
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def red_png(width, height):
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main():
    runtime, xvfb, bundle, work = sys.argv[1:5]
    window = "--window" in sys.argv[5:]
    if not xvfb or not os.access(xvfb, os.X_OK):
        print("xvfb-run is missing: skipped")
        return 77
    shutil.rmtree(work, ignore_errors=True)
    odd = os.path.join(work, "a b#%\u00e9")
    os.makedirs(odd)
    with open(os.path.join(odd, "dot.png"), "wb") as f:
        f.write(red_png(4, 4))
    server = subprocess.Popen([sys.executable, os.path.join(here, "..", "servers", "http_fixture.py"),
                               "--port", "0", "--root", bundle], stdout=subprocess.PIPE, text=True)
    try:
        port = server.stdout.readline().strip()
        with open(os.path.join(work, "peer-port"), "w") as f:
            f.write(port)
        shot = os.path.join(work, "shot.png")
        args = [xvfb, "-a", "-s", "-screen 0 1280x1024x24 -noreset", runtime, "--bundle", bundle, "--writable", work,
                "--frames", "1500", "--touch-replay", os.path.join(bundle, "replay.txt")]
        args += ["--window", "--screenshot", shot] if window else ["--headless"]
        env = dict(os.environ, EGL_PLATFORM="surfaceless") if not window else dict(os.environ)
        # Its own session, so that a time-out ends the runtime too and not
        # only xvfb-run, and what the run printed until then is shown.
        run = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                               start_new_session=True)
        try:
            out, err = run.communicate(timeout=300)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            out, err = run.communicate()
            err += "\nthe run did not end within 300 s\n"
    finally:
        server.terminate()
        server.wait()
    sys.stdout.write(out)
    sys.stderr.write(err)
    if run.returncode != 0 or "passed, 0 failed" not in out:
        print("run failed with status %d" % run.returncode)
        return 1
    if window:
        # The view covers pixels 0..400 x 0..300; the page's button its top
        # left corner, its green body the rest.
        def green(x, y):
            pixel = subprocess.run(["convert", shot, "-format", "%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]",
                                    "-crop", "1x1+%d+%d" % (x, y), "info:"], capture_output=True, text=True).stdout
            pixel = [int(v) for v in pixel.split(",")] if pixel.count(",") == 2 else [0, 0, 0]
            return pixel[1] > 200 and pixel[0] < 60 and pixel[2] < 60, pixel
        for x, y, inside in [(300, 200, True), (390, 290, True), (600, 600, False), (410, 100, False)]:
            shown, pixel = green(x, y)
            if shown != inside:
                print("the screenshot shows %s at (%d, %d): %s" % (pixel, x, y, "not the green page" if inside else "the page outside its frame"))
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
