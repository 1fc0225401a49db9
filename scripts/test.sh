#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh                       normal build in build/
#   SANITIZE=address,undefined scripts/test.sh   sanitizer build in build-<sanitizer>/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
san="${SANITIZE:-}"
dir="build${san:+-${san//,/-}}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWERROR="${WERROR:-OFF}" -DSANITIZE="$san"
cmake --build "$dir" -j "$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" ${CTEST_ARGS:-}
