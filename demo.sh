#!/usr/bin/env bash
# Builds the programs (without the tests; on a fresh Debian machine tools/deps.sh --build first
# installs the few packages that takes), writes the demo directory demo/ when there is none
# (./demo.sh --fresh writes it anew) and starts the menu executor there on its main menu.
# JOBS sets the parallel build jobs (default: every core).
#   ./demo.sh [--fresh]
set -euo pipefail
cd "$(dirname "$0")"
fresh=no
case "${1:-}" in
  "") ;;
  --fresh) fresh=yes ;;
  *) echo "usage: ./demo.sh [--fresh]" >&2; exit 2 ;;
esac
./tools/deps.sh --build
cmake -S . -B build-demo -DMENU_TESTS=OFF -DMENU_MANPAGES=OFF >/dev/null
cmake --build build-demo -j "${JOBS:-$(nproc)}" --target menuexec menumaint usermaint keyedtool mkdemo
if [ "$fresh" = yes ] || [ ! -d demo ]; then
  rm -rf demo
  ./build-demo/tools/mkdemo/mkdemo demo
else
  echo "demo/ kept as it is (./demo.sh --fresh writes it anew)"
fi
cd demo
exec ../build-demo/menuexec/menuexec MAIN
