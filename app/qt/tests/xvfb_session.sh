# Sourced by the real-window tests: a private Xvfb and the built tester on it,
# both ended when the test exits.  Needs $program set, and takes $screen
# (WIDTHxHEIGHT, 1280x1024 unless set); sets $work (a scratch folder, the
# program's current folder) and $DISPLAY.
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
# Ends a process we started: politely, then for sure after five seconds.
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  local deadline=$((SECONDS + 5))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$app_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Starts a private Xvfb (it picks a free display number and writes it to the
# file) and the program on it; fails when the window does not come up.
title="Veltor Quandel 24.03.05"
start() {
  stop "$app_pid"
  stop "$xvfb_pid"
  app_pid=""
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "${screen:-1280x1024}x24" -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  wait_for 20 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  wait_for 20 xwininfo -root || { echo "display $DISPLAY does not answer"; return 1; }
  (cd "$work" && exec "$program") >"$work/app.log" 2>&1 </dev/null &
  app_pid=$!
  wait_for 30 window_or_end || true
  kill -0 "$app_pid" 2>/dev/null && xwininfo -name "$title" >/dev/null 2>&1 ||
    { echo "no window"; cat "$work/app.log"; return 1; }
}
# The window is up, or the program has ended (no need to wait longer).
window_or_end() { xwininfo -name "$title" || ! kill -0 "$app_pid"; }
unset QT_QPA_PLATFORM WAYLAND_DISPLAY XAUTHORITY
