#!/bin/sh
# game-runtime --window on an X server that resets as the runtime connects:
# an X server drops every client when its last one leaves, even one that
# connected in that moment. The Xvfb is stopped, its only client killed and
# the runtime started; once the runtime's connection waits, the server goes
# on, resets and drops it. The runtime tries the X11 driver again and the
# window opens. Exit 77 (skipped) without Xvfb, xprop or ss.
runtime="$1"
work="$2"
for tool in Xvfb xprop ss; do
  command -v $tool >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"
# A display of its own (-displayfd takes a free number); resets on (the default).
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x1400x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
holder=
pid=
trap 'kill -CONT $xvfb 2>/dev/null; kill $holder $pid $xvfb 2>/dev/null' EXIT

# until COMMAND...: runs COMMAND every 0.1 s for up to 30 s until it succeeds.
until_true() {
  end=$(($(date +%s) + 30))
  while [ "$(date +%s)" -lt "$end" ]; do "$@" && return 0; sleep 0.1; done
  return 1
}
until_true test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
unset XAUTHORITY

# The holder: xprop prints the root window's properties once connected.
xprop -root -spy > "$work/holder.log" 2>&1 &
holder=$!
until_true test -s "$work/holder.log" || { echo "xprop never connected"; exit 1; }

# The holder must leave while the server is stopped, or the server resets
# before the runtime connects.
kill -STOP $xvfb
stopped() { [ "$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' /proc/$xvfb/status)" = T ]; }
until_true stopped || { echo "Xvfb did not stop"; exit 1; }
kill -KILL $holder
wait $holder 2>/dev/null
holder=
"$runtime" --window --frames 20 > "$work/out.log" 2>&1 &
pid=$!
# queued: a connection waits on one of the server's listening sockets.
socket="/tmp/.X11-unix/X${DISPLAY#:}"
queued() {
  ss -xl | awk -v s="$socket" '($5 == s || $5 == "@" s) && $3 > 0 { found = 1 } END { exit !found }' && return 0
  kill -0 $pid 2>/dev/null || return 0
  return 1
}
until_true queued || { echo "the runtime never connected"; exit 1; }
kill -CONT $xvfb
wait $pid
status=$?
pid=
cat "$work/out.log"
[ $status -eq 0 ] || { echo "game-runtime --window exited with $status"; exit 1; }
grep -q "SDL video: the X11 driver did not open DISPLAY=\"$DISPLAY\" (SDL fell back to its offscreen driver) though Xlib opens it; retry 1 of 3" "$work/out.log" ||
  { echo "the first X11 attempt was not dropped"; exit 1; }
grep -q "750x1334 window" "$work/out.log" || { echo "no window"; exit 1; }
grep -q "frames: 20, mean frame time" "$work/out.log" || { echo "frames did not run"; exit 1; }
