#!/bin/sh
# The video player in a window under Xvfb: the movie plays (audio to
# autoaudiosink), a screen grab shows it over the game frame, and a click on
# it reaches the script as "click", which ends the run. Exit 77 (skipped)
# without xvfb-run, xdotool, import or the GStreamer tools.
runtime="$1"
xvfb_run="$2"
source="$3"
work="$4"
python="$5"
make_bundle="$6"
check="$7"
[ -n "$xvfb_run" ] && [ -x "$xvfb_run" ] || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing: skipped"; exit 77; }
command -v import >/dev/null || { echo "import (imagemagick) missing: skipped"; exit 77; }
command -v gst-launch-1.0 >/dev/null || { echo "gst-launch-1.0 missing: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work"
"$python" "$make_bundle" "$source" "$work/bundle" || { echo "the bundle was not made"; exit 1; }
WINDOW_WAITS="$(dirname "$0")/window_waits.sh" XVFB_LOG="$work/xvfb.log" "$xvfb_run" -a -e "$work/xvfb.log" -s "-screen 0 1024x1400x24 -noreset" sh -c '
  "$0" --window --bundle "$1/bundle" --frames 6000 > "$1/out.log" 2>&1 &
  pid=$!
  . "$WINDOW_WAITS"
  wid=$(game_window)
  [ -n "$wid" ] || { echo "no window"; display_report; kill $pid 2>/dev/null; exit 1; }
  logged "video: playing" "$1" || { echo "the movie never played"; kill $pid; exit 1; }
  sleep 5 # past the launch splash: the game view and its subviews show from 4 s
  # The grab must follow a presented frame; a slow build presents late.
  for i in $(seq 1 60); do
    import -window root "$1/grab.png"
    "$2" "$3" "$1/grab.png" > "$1/check.log" 2>&1 && break
    sleep 1
  done
  # The movie covers window pixels (100, 200) to (500, 600): its centre.
  xdotool mousemove --window "$wid" 300 400 click 1
  for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill $pid 2>/dev/null
  wait $pid
' "$runtime" "$work" "$python" "$check"
status=$?
cat "$work/out.log"
cat "$work/check.log"
[ $status -eq 0 ] || { echo "the run exited with $status"; exit 1; }
grep -q "JS: video: click$" "$work/out.log" || { echo "the click never reached the player"; exit 1; }
"$python" "$check" "$work/grab.png" || exit 1
