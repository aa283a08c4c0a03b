#!/bin/sh
# The input box in a window under Xvfb: text typed with xdotool arrives as
# "input" events, Return gives "complete" (which ends the run), and a screen
# grab shows the box at the bottom. Exit 77 (skipped) without xvfb-run or xdotool.
runtime="$1"
xvfb_run="$2"
bundle="$3"
work="$4"
python="$5"
check="$6"
[ -n "$xvfb_run" ] && [ -x "$xvfb_run" ] || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing: skipped"; exit 77; }
command -v import >/dev/null || { echo "import (imagemagick) missing: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
WINDOW_WAITS="$(dirname "$0")/window_waits.sh" XVFB_LOG="$work/xvfb.log" "$xvfb_run" -a -e "$work/xvfb.log" -s "-screen 0 1024x1400x24 -noreset" sh -c '
  "$0" --window --bundle "$1" --frames 3000 > "$2/out.log" 2>&1 &
  pid=$!
  . "$WINDOW_WAITS"
  wid=$(game_window)
  [ -n "$wid" ] || { echo "no window"; display_report; kill $pid 2>/dev/null; exit 1; }
  logged "first frame" "$2" || { echo "no first frame"; kill $pid; exit 1; }
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 5 # past the launch splash: the game view and the box show from 4 s
  xdotool type --delay 80 "hey"
  logged "input HELLO BOXhey" "$2" || { echo "typing never arrived"; kill $pid; exit 1; }
  # The grab must follow a presented frame; a slow build presents late.
  for i in $(seq 1 60); do
    import -window root "$2/grab.png"
    "$3" "$4" "$2/grab.png" > "$2/check.log" 2>&1 && break
    sleep 1
  done
  xdotool key Return
  wait $pid
' "$runtime" "$bundle" "$work" "$python" "$check"
status=$?
cat "$work/out.log"
[ $status -eq 0 ] || { echo "the run exited with $status"; exit 1; }
grep -q "JS: input box: input HELLO BOXh$" "$work/out.log" || { echo "no input event for h"; exit 1; }
grep -q "JS: input box: input HELLO BOXhey$" "$work/out.log" || { echo "no input event for hey"; exit 1; }
grep -q "JS: input box: complete HELLO BOXhey$" "$work/out.log" || { echo "Return did not complete"; exit 1; }
if grep -q "JS: input box: confirm" "$work/out.log"; then echo "Return gave a confirm"; exit 1; fi
"$python" "$check" "$work/grab.png" || exit 1
