# Waits shared by the window tests, sourced inside their xvfb-run shells.
# Their Xvfb runs with -noreset: a server resets when its last client leaves
# and drops a client connecting in that moment, and these polls (xdotool)
# connect and leave while the runtime connects.
# Both give up after 120 s (slow sanitizer builds on a loaded machine), or as
# soon as the runtime (pid $pid) has ended.

# running: whether the runtime is still running (an unreaped child answers
# kill -0 as a zombie).
running() {
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# display_report: what the X server answers, for a run that found no window,
# and what Xvfb printed ($XVFB_LOG, xvfb-run -e).
display_report() {
  echo "DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY"
  xdpyinfo 2>&1 | head -n 3
  [ -n "$XVFB_LOG" ] && cat "$XVFB_LOG"
}

# logged LINE DIR: waits for LINE in DIR/out.log.
logged() {
  end=$(($(date +%s) + 120))
  while [ "$(date +%s)" -lt "$end" ]; do
    grep -q "$1" "$2/out.log" 2>/dev/null && return 0
    running || { grep -q "$1" "$2/out.log" 2>/dev/null && return 0; echo "the runtime ended"; return 1; }
    sleep 0.1
  done
  return 1
}

# game_window: prints the id of the runtime's window once it is mapped.
game_window() {
  end=$(($(date +%s) + 120))
  while [ "$(date +%s)" -lt "$end" ]; do
    found=$(xdotool search --name "^Game$" 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    running || return 1
    sleep 0.1
  done
  return 1
}
