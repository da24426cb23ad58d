#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (-DMENU_FUZZ=ON, own build dir build-fuzz/) and runs
# each one for a bounded time: tests/fuzz/run.sh [SECONDS] (default 60 per harness). A crash,
# a leak or undefined behaviour fails the run; the input that caused it is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
CXX=clang++ cmake -S . -B build-fuzz -DMENU_FUZZ=ON >/dev/null
# Only the harnesses: they compile the code they test with the fuzzer's instrumentation.
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\.\.\. \([a-z0-9_]*_fuzz\)$/\1/p')
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" --target $targets
root=$(pwd)/build-fuzz
for harness in "$root"/tests/fuzz/*_fuzz; do
  [ -x "$harness" ] || continue
  name=$(basename "$harness")
  corpus="$root/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  (cd "$root" && "$harness" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$corpus")
done
