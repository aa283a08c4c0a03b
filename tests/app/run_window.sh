#!/bin/sh
# game-runtime --window under Xvfb: the window opens, frames run, the run
# ends cleanly. Exit 77 (skipped) without xvfb-run.
runtime="$1"
xvfb_run="$2"
[ -n "$xvfb_run" ] && [ -x "$xvfb_run" ] || { echo "xvfb-run missing: skipped"; exit 77; }
out=$("$xvfb_run" -a -s "-screen 0 1024x1400x24 -noreset" "$runtime" --window --frames 20 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || { echo "game-runtime --window exited with $status"; exit 1; }
echo "$out" | grep -q "750x1334 window" || { echo "no window"; exit 1; }
echo "$out" | grep -q "frames: 20, mean frame time" || { echo "frames did not run"; exit 1; }
