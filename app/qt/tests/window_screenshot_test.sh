#!/usr/bin/env bash
# Starts the built tester in a real X window on a private Xvfb display, waits
# until the window is up and its background painted, and keeps a screenshot.
#   window_screenshot_test.sh <veltor1> <screenshot.png>
set -euo pipefail
program=$1
shot=$2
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
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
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
# Xvfb servers started at the same moment by other programs can take the
# same display from under each other: start again then.
start || start || start || exit 1
info=$(xwininfo -name "$title")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
w=$(sed -n 's/.*Width: *//p' <<<"$info")
h=$(sed -n 's/.*Height: *//p' <<<"$info")
echo "window at $x,$y size ${w}x$h"
[ "$w" = 370 ] && [ "$h" = 400 ] || { echo "expected 370x400 (no window manager, so no frame)"; exit 1; }

# Painted: the tile shows blue below the last row of controls.
painted() {
  import -window root "$work/root.png"
  local px=$((x + 8)) py=$((y + h - 8))
  read -r r b < <(convert "$work/root.png" -format "%[fx:int(255*p{$px,$py}.r)] %[fx:int(255*p{$px,$py}.b)]\n" info:)
  [ "$b" -gt $((r + 40)) ]
}
wait_for 30 painted || { echo "background not painted"; exit 1; }
convert "$work/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$shot"
kill -0 "$app_pid" || { echo "the program ended early"; cat "$work/app.log"; exit 1; }
echo "screenshot: $shot"
