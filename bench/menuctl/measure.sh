#!/usr/bin/env bash
# What menuctl users costs on a staff list of 10,000: the import into an empty dictionary, a
# second import of the same file (nothing to change) and the export, each as a whole process:
# the best wall time of five runs, and the system calls of one run (strace -c), syncs apart.
# Builds menuctl in build-bench-menuctl/; N=... sets the number of users.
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

# Best of five wall times in milliseconds of the command, each run after setup.
best() {
  local setup=$1 cmd=$2 best=""
  for _ in 1 2 3 4 5; do
    eval "$setup"
    local t0 t1
    t0=$(date +%s%N)
    eval "$cmd" >/dev/null
    t1=$(date +%s%N)
    local ms=$(((t1 - t0) / 1000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  printf '%d.%03d ms' $((best / 1000)) $((best % 1000))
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
"$PWD/build-bench-menuctl/tools/keyedtool/keyedtool" check "$work/d/USERDTY.DAT" 95 "$work/d/USERDTY.IDX" 8 | sed 's/^/  /'
