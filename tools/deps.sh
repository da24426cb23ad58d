#!/usr/bin/env bash
# Installs the packages a fresh Debian machine lacks for building and testing (when run as root,
# or through sudo); does nothing when they are all there.
set -euo pipefail
need=()
for p in cmake g++ clang pkg-config libgtest-dev libbenchmark-dev libvterm-dev libsqlite3-dev libclang-rt-14-dev \
         libcli11-dev libtomlplusplus-dev scdoc lintian fakeroot man-db dpkg-dev file dialog whiptail; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
