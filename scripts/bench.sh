#!/usr/bin/env bash
# Installs what is missing (with the peer libraries), builds the benchmarks in
# Release and runs them all: one table of our port component beside the
# bare-kernel floor and the peers, and of network ports through ser2net (which
# it starts on loopback), with the ratios, the CPU time of each side, ours'
# verdict against each peer and the goals; then the tester's start-up, memory
# and idle wake-ups beside a bare Qt window.
#   scripts/bench.sh            full run: 15 or 30 rounds a row (about 9 minutes)
#   scripts/bench.sh quick      5 rounds a row of shorter runs (about 1.5 minutes)
#   scripts/bench.sh only=throughput,rx_latency side=before=/path/to/bench_comport
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_BENCH=1 scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DWERROR="${WERROR:-OFF}"
cmake --build build-bench -j "$(nproc)" --target benchmarks
start=$SECONDS
build-bench/bench/bench_driver "$@"
# The tester's window beside a bare Qt window, on a private virtual screen
# (it takes no only= or side=).
window=()
for arg in "$@"; do [[ $arg == quick ]] && window+=(quick); done
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build-bench/bench/bench_window_driver "${window[@]}"
echo "benchmarks ran for $((SECONDS - start)) s"
