#!/usr/bin/env bash
# Checks that the folders include one another only along the layers, then builds everything twice
# (plain, and a Debug build with AddressSanitizer + UndefinedBehaviorSanitizer, where the
# invariant checks are compiled in; warnings as errors in both) and runs every test in both
# builds. JOBS sets the parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
jobs=${JOBS:-$(nproc)}
./tools/check_includes.sh
cmake -S . -B build -DMENU_TESTS=ON -DMENU_SANITIZE=OFF -DMENU_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake -S . -B build-san -DMENU_TESTS=ON -DMENU_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DMENU_WERROR=ON \
  >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs"
