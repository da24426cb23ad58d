#!/usr/bin/env bash
# Installs the packages a fresh Debian machine lacks (when run as root, or through sudo); does
# nothing when they are all there. `tools/deps.sh --build` installs only what building the
# programs needs (the demo); without it, also what the tests and the package check need.
#   tools/deps.sh [--build]
set -euo pipefail
build=(cmake g++ pkg-config libcli11-dev libtomlplusplus-dev nlohmann-json3-dev)
tests=(clang libgtest-dev libbenchmark-dev libvterm-dev libsqlite3-dev liblmdb-dev libclang-rt-14-dev
       scdoc lintian fakeroot man-db dpkg-dev file dialog whiptail python3 tmux screen xterm xvfb xauth less vim ed
       asciinema)
wanted=("${build[@]}")
[ "${1:-}" = --build ] || wanted+=("${tests[@]}")
need=()
for p in "${wanted[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
