#!/usr/bin/env bash
# Builds the executor and its measuring program (in build-bench-menuexec/, a Release build of
# its own) and prints the figures beside dialog and whiptail; the exit status is not 0 when a
# goal is missed. Arguments: runs per figure (5), seconds of waiting on the menu per run (4).
# With MEASURE_MAPS=DIR the executor's smaps and resident pages at its peak are kept in DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
missing=()
for tool in dialog whiptail; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "measure.sh: for the side-by-side figures install: apt-get install ${missing[*]}" >&2
fi
cmake -S . -B build-bench-menuexec -DCMAKE_BUILD_TYPE=Release -DMENU_BENCH=ON -DMENU_TESTS=ON \
  >/dev/null
cmake --build build-bench-menuexec -j "${JOBS:-$(nproc)}" --target menuexec menuexec_measure >/dev/null
./build-bench-menuexec/bench/menuexec/menuexec_measure "$@"
