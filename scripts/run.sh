#!/usr/bin/env bash
# Installs what is missing, builds the tester in Release (build-release/) and
# starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j "$(nproc)" --target veltor1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to show the window on: run it as 'xvfb-run -a scripts/run.sh', or 'QT_QPA_PLATFORM=offscreen scripts/run.sh' for a start without a screen." >&2
  exit 1
fi
exec build-release/app/qt/veltor1
