#!/usr/bin/env bash
# What menuctl users costs on a staff list of 10,000: the import into an empty dictionary, a
# second import of the same file (nothing to change) and the export, each as a whole process:
# the best wall time of five runs (one run above 100,000 users) with its rows per second and
# its peak memory (the largest resident set, GNU time), and the system calls of one run
# (strace -c), syncs apart. As root the import is measured again with a log receiver at
# /dev/log, in a private mount namespace (the machine's own /dev/log is never touched).
# Builds menuctl in build-bench-menuctl/; N=... sets the number of users; the goals at
# N=1000000 are a peak of at most 64 MiB, imports of 200,000 rows/s and more, an export of
# 1,500,000 rows/s and more.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench-menuctl -DMENU_BENCH=ON -DMENU_TESTS=OFF >/dev/null
cmake --build build-bench-menuctl -j "${JOBS:-$(nproc)}" --target menuctl keyedtool >/dev/null
menuctl=$PWD/build-bench-menuctl/menuctl/menuctl
n=${N:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$n" 'BEGIN { print "id,name,level"; for (i = 0; i < n; i++) printf "u%07d,Staff member %d,%d\n", i, i, i % 256 }' \
  >"$work/staff.csv"

runs=5
[ "$n" -le 100000 ] || runs=1

# Best of the runs' wall times of the command, each run after setup, with rows per second and
# the largest peak memory.
best() {
  local setup=$1 cmd=$2 best="" peak=0
  for _ in $(seq "$runs"); do
    eval "$setup"
    local t0 t1
    t0=$(date +%s%N)
    eval "/usr/bin/time -o \"\$work/time.txt\" -f %M $cmd" >/dev/null
    t1=$(date +%s%N)
    local us=$(((t1 - t0) / 1000)) kb
    kb=$(tail -1 "$work/time.txt")
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  printf '%d.%03d ms, %d rows/s, peak %d.%d MiB' $((best / 1000)) $((best % 1000)) \
    $((n * 1000000 / (best > 0 ? best : 1))) $((peak / 1024)) $((peak % 1024 * 10 / 1024))
}

calls() {
  local setup=$1 cmd=$2
  eval "$setup"
  strace -f -c -o "$work/strace.txt" bash -c "$cmd" >/dev/null 2>&1
  local total syncs
  total=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
  syncs=$(awk '$NF ~ /^(fsync|fdatasync|sync_file_range)$/ { s += $4 } END { print s + 0 }' "$work/strace.txt")
  local top
  top=$(awk 'NR > 2 && $NF != "total" && $1 !~ /^-/ { print $4, $NF }' "$work/strace.txt" | sort -rn | head -3 |
    awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')
  echo "$total system calls ($top), $syncs syncs"
}

fresh='rm -rf "$work/d"; mkdir "$work/d"'
loaded='rm -rf "$work/d"; mkdir "$work/d"; "$menuctl" users import "$work/staff.csv" "$work/d" >/dev/null'
import='"$menuctl" users import "$work/staff.csv" "$work/d"'
export_='"$menuctl" users export "$work/d"'

echo "menuctl users, $n users"
echo "  import into an empty dictionary: $(best "$fresh" "$import"); $(calls "$fresh" "exec $menuctl users import $work/staff.csv $work/d")"
echo "  second import, no changes:       $(best "$loaded" "$import"); $(calls "$loaded" "exec $menuctl users import $work/staff.csv $work/d")"
echo "  export:                          $(best "$loaded" "$export_"); $(calls "$loaded" "exec $menuctl users export $work/d")"
# The same import with a receiver: a private /dev holding the few devices needed and a socket
# that a reader empties.
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && command -v python3 >/dev/null; then
  export work menuctl n runs
  export -f best
  with=$(unshare -m bash -c '
    set -e
    mount --make-rprivate /
    old=$(mktemp -d)
    mount --rbind /dev "$old"
    mount -t tmpfs tmpfs /dev
    for f in null zero full random urandom; do touch /dev/$f; mount --bind "$old/$f" /dev/$f; done
    python3 -c "
import os, socket
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(\"/dev/log\")
os.chmod(\"/dev/log\", 0o666)
while True:
    s.recv(65536)
" &
    reader=$!
    while [ ! -S /dev/log ]; do sleep 0.05; done
    best "rm -rf \"\$work/d\"; mkdir \"\$work/d\"" "\"\$menuctl\" users import \"\$work/staff.csv\" \"\$work/d\""
    kill $reader')
  echo "  import with a log receiver:      $with"
fi
"$PWD/build-bench-menuctl/tools/keyedtool/keyedtool" check "$work/d/USERDTY.DAT" 95 "$work/d/USERDTY.IDX" 8 | sed 's/^/  /'
