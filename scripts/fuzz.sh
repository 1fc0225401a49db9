#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz/ and runs
# each for a bounded time; a finding stops the script with a non-zero status
# and leaves the crashing input in build-fuzz/.
#   FUZZ_SECONDS=60 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
WITH_FUZZ=1 scripts/install-deps.sh
dir=build-fuzz
targets=(fuzz_ini_text fuzz_settings_text fuzz_uevent fuzz_rfc2217)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DSANITIZE=address,undefined -DBUILD_FUZZERS=ON
cmake --build "$dir" --target "${targets[@]}"
for t in "${targets[@]}"; do
  corpus="$dir/corpus/$t"
  mkdir -p "$corpus"
  echo "== $t for ${FUZZ_SECONDS:-60} s"
  (cd "$dir" && "fuzz/$t" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "corpus/$t" "../fuzz/seeds/$t")
done
