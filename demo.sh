#!/usr/bin/env bash
# Builds the programs (without the tests, so a bare compiler and CMake suffice), writes the demo
# directory demo/ and starts the menu executor there on its main menu.
set -euo pipefail
cd "$(dirname "$0")"
cmake -S . -B build-demo -DMENU_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target menuexec mkdemo
./build-demo/tools/mkdemo/mkdemo demo
cd demo
exec ../build-demo/menuexec/menuexec MAIN
