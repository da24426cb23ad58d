#!/usr/bin/env bash
# Builds the executor and its measuring program (in build-bench/) and prints the figures; the
# exit status is not 0 when a figure is beyond its limit.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench -DMENU_BENCH=ON -DMENU_TESTS=ON >/dev/null
cmake --build build-bench -j "${JOBS:-$(nproc)}" --target menuexec menuexec_measure
./build-bench/bench/menuexec/menuexec_measure "$@"
