#!/usr/bin/env bash
# Drives the built tester on a private Xvfb as a user would: picks VCOM1 for
# channel 1 and its partner VCOM2 for channel 2 in the setup dialog, opens
# both, raises DTR and RTS on channel 1, types into channel 1's send box and
# reads channel 2's boxes back through the clipboard.
#   channels_xvfb_test.sh <veltor1>
set -euo pipefail
program=$1
source "$(dirname "$0")/xvfb_session.sh"
start || start || start || exit 1
info=$(xwininfo -name "$title")
wx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
wy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
menu=18  # the menu bar's height; control places are client coordinates

click_window() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; sleep 0.3; }
click() { click_window "$1" $(($2 + menu)); }
# Channel n's column middle (columns at 24, 136, 248, 89 wide).
col() { echo $((24 + 112 * ($1 - 1) + 44)); }
# A box's text, selected and copied as a user would.
box_text() {
  click "$1" "$2"
  xdotool key ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
}
# The colour near the left edge of a panel (clear of its caption) as "r g b".
colour_at() {
  import -window root "$work/root.png"
  convert "$work/root.png" -format "%[fx:int(255*p{$((wx + $1)),$((wy + menu + $2))}.r)] %[fx:int(255*p{$((wx + $1)),$((wy + menu + $2))}.g)] %[fx:int(255*p{$((wx + $1)),$((wy + menu + $2))}.b)]" info:
}
# expect <what> <wanted> <command...>: asks again until the answer is the
# wanted one, for at most 20 seconds.
expect() {
  local what=$1 wanted=$2 got deadline=$((SECONDS + 20))
  shift 2
  until got=$("$@"); [ "$got" = "$wanted" ]; do
    [ $SECONDS -lt $deadline ] || { echo "$what: wanted '$wanted', got '$got'"; cat "$work/app.log"; exit 1; }
    sleep 0.2
  done
  echo "$what: $got"
}
# Settings > Port<n>, the port typed into the focused port box, OK.
pick_port() {
  click_window 60 8
  click_window 80 $((8 + 22 * $1))
  sleep 0.5
  xdotool type --delay 60 "$2"
  xdotool key Return
  sleep 0.5
}

pick_port 1 VCOM1
pick_port 2 VCOM2
click "$(col 1)" 24
click "$(col 2)" 24
expect "channel 2 open/close panel" "0 255 0" colour_at $(($(col 2) - 38)) 24
click "$(col 1)" 56   # DTR of channel 1: DSR and DCD of channel 2 light up
click "$(col 1)" 80   # RTS of channel 1: CTS of channel 2
expect "channel 2 DSR" "255 0 0" colour_at $(($(col 2) - 38)) 104
expect "channel 2 CTS" "255 0 0" colour_at $(($(col 2) - 38)) 128
expect "channel 2 DCD" "255 0 0" colour_at $(($(col 2) - 38)) 152
click "$(col 1)" 202
xdotool type --delay 200 abc
expect "channel 2 receive box" "abc" box_text "$(col 2)" 234
expect "channel 1 send counter" "6" box_text "$(col 1)" 282
expect "channel 2 received counter" "6" box_text "$(col 2)" 306
kill -0 "$app_pid" || { echo "the program ended early"; cat "$work/app.log"; exit 1; }
