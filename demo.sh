#!/usr/bin/env bash
# Builds the programs, writes the demo directory demo/ and starts the menu executor there on
# its main menu.
set -euo pipefail
cd "$(dirname "$0")"
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target menuexec mkdemo
./build/tools/mkdemo/mkdemo demo
cd demo
exec ../build/menuexec/menuexec MAIN
