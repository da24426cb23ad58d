#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer, warnings
# as errors in both) and runs every test in both builds. JOBS sets the parallel build and test
# jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
jobs=${JOBS:-$(nproc)}
cmake -S . -B build -DMENU_TESTS=ON -DMENU_SANITIZE=OFF -DMENU_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMENU_TESTS=ON -DMENU_SANITIZE=ON -DMENU_WERROR=ON \
  >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs"
