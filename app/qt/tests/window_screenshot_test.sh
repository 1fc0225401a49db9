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

# Xvfb picks a free display number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY XAUTHORITY
wait_for 20 xwininfo -root || { echo "display $DISPLAY does not answer"; cat "$work/xvfb.log"; exit 1; }

(cd "$work" && exec "$program") >"$work/app.log" 2>&1 </dev/null &
app_pid=$!
title="Veltor Quandel 24.03.05"
wait_for 30 xwininfo -name "$title" || { echo "no window"; cat "$work/app.log"; exit 1; }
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
