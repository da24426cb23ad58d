#!/usr/bin/env bash
# Checks that the folders include one another only along the layers, then builds everything twice
# (plain, and a Debug build with AddressSanitizer + UndefinedBehaviorSanitizer, where the
# invariant checks are compiled in) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
jobs=$(nproc)
./tools/check_includes.sh
cmake -S . -B build -DMENU_TESTS=ON -DMENU_SANITIZE=OFF >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
cmake -S . -B build-san -DMENU_TESTS=ON -DMENU_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-san -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-san --output-on-failure -j "$jobs"
