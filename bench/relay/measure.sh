#!/usr/bin/env bash
# Builds the executor, its recorder and the relay benchmark (in build-bench-relay/, a Release
# build of its own) and prints the figures; the exit status is not 0 when a goal is missed.
# Arguments: runs per figure (3), megabytes the program writes (100).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench-relay -DCMAKE_BUILD_TYPE=Release -DMENU_BENCH=ON -DMENU_TESTS=ON >/dev/null
cmake --build build-bench-relay -j "${JOBS:-$(nproc)}" --target relay_measure >/dev/null
./build-bench-relay/bench/relay/relay_measure "$@"
