#!/usr/bin/env bash
# Writes menuexec/hot.order: the functions the executor runs from its start through a log-in,
# the menu, a started program and the way out, as seen by callgrind under the measuring program.
# The linker lays these out side by side, so the menu touches fewer code pages (each fault maps
# the pages around it too). Run it again when the start-up or menu paths change much; a stale
# list only costs resident pages, never behaviour. Needs valgrind.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build-bench-menuexec
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMENU_BENCH=ON -DMENU_TESTS=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target menuexec menuexec_measure >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/wrap.sh" <<WRAP
#!/bin/sh
exec valgrind -q --tool=callgrind --demangle=no --callgrind-out-file=$work/cg.%p $PWD/$build/menuexec/menuexec "\$@"
WRAP
chmod +x "$work/wrap.sh"
MENUEXEC="$work/wrap.sh" "./$build/bench/menuexec/menuexec_measure" 1 0 >/dev/null || true
{
  sed -n '1,/^$/p' menuexec/hot.order
  # The signal handlers too: the kernel calls them (a started program's end, a resize), and
  # callgrind does not always see them run.
  { cat "$work"/cg.* | sed -nE 's/^c?fn=\([0-9]+\) //p'
    nm "$build/menuexec/menuexec" | awk '{print $3}' | grep -E 'on_child|wake_from_signal|on_resize|on_end_signal|on_continue|on_stop'
  } | sort -u |
    comm -12 - <(nm --defined-only "$build/menuexec/menuexec" | awk '$2 ~ /[tTwW]/ {print $3}' | sort -u)
} >"$work/hot.order"
mv "$work/hot.order" menuexec/hot.order
echo "menuexec/hot.order: $(grep -c '^[^#]' menuexec/hot.order) functions"
