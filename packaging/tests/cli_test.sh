#!/usr/bin/env bash
# --help and --version print and end with status 0 with no display at all.
#   cli_test.sh PROGRAM VERSION
set -euo pipefail
program=$1 version=$2
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }
out=$(run --help)
[[ "$out" == "Usage: veltor1"* ]] || { echo "--help printed: $out"; exit 1; }
out=$(run --version)
[ "$out" = "veltor1 (serialtester) $version" ] || { echo "--version printed: $out"; exit 1; }
echo "cli test passed"
