#!/usr/bin/env bash
# The manual page renders without a warning from man or groff, and its
# SYNOPSIS and OPTIONS say what --help says (whitespace aside), so the two
# cannot drift apart.
#   man_page_test.sh PROGRAM PAGE_GZ
set -euo pipefail
program=$1 page=$2
squeeze() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
# section NAME: the lines of one section of the rendered page.
section() { awk -v name="$1" '$0 == name { on = 1; next } /^[A-Z]/ { on = 0 } on'; }

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
rendered=$(MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -E ascii -l "$page" 2> "$warnings" | col -bx)
[ ! -s "$warnings" ] || { echo "man warns:"; cat "$warnings"; exit 1; }
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help)

check() {
  local what=$1 from_help=$2 from_page=$3
  [ "$from_help" = "$from_page" ] && return 0
  printf '%s differs:\n  --help:   %s\n  man page: %s\n' "$what" "$from_help" "$from_page"
  return 1
}
status=0
check usage "$(head -n 1 <<< "$help" | sed 's/^Usage: //' | squeeze)" \
  "$(section SYNOPSIS <<< "$rendered" | squeeze)" || status=1
check options "$(awk '/^Options:$/ { on = 1; next } on' <<< "$help" | squeeze)" \
  "$(section OPTIONS <<< "$rendered" | squeeze)" || status=1
[ "$status" = 0 ] && echo "man page test passed"
exit $status
