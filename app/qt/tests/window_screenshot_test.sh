#!/usr/bin/env bash
# Starts the built tester in a real X window on a private Xvfb display of
# the given size, checks where the window is, waits until its background is
# painted, and keeps a screenshot.
#   window_screenshot_test.sh <veltor1> <screenshot.png> <WIDTHxHEIGHT> <X,Y>
set -euo pipefail
program=$1
shot=$2
screen=$3
place=$4
source "$(dirname "$0")/xvfb_session.sh"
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
[ "$x,$y" = "$place" ] || { echo "expected at $place on a $screen screen"; exit 1; }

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
