#!/usr/bin/env bash
# Builds the keyed-files benchmark (Release, -DMENU_BENCH=ON, build dir build-bench-keyed/) and runs
# the user dictionary workload against SQLite and LMDB in a scratch directory (each log-in that
# the table calls a new process is one; pin it to a core with taskset for steadier figures):
#   bench/keyed/run.sh [N...]     (default 10000 100000; add 1000000 for the large run)
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench-keyed -DCMAKE_BUILD_TYPE=Release -DMENU_BENCH=ON -DMENU_TESTS=OFF >/dev/null
cmake --build build-bench-keyed -j "${JOBS:-$(nproc)}" --target keyed_bench
scratch=$(mktemp -d "${TMPDIR:-/tmp}/keyedbench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
bin=$(pwd)/build-bench-keyed/bench/keyed/keyed_bench
cd "$scratch"
"$bin" "$@"
