#!/usr/bin/env bash
# Runs the built test suites again and again under the conditions that shake out timing faults:
# several ctest runs at once, busy processors beside them, two processors only, no terminal and
# no controlling terminal, and each end-to-end and process test program repeated on its own.
# Usage: tools/stress.sh [rounds]   (after ./test.sh has built build/ and build-san/)
# Logs of failing runs are kept in $STRESS_LOGS (default /tmp/menu-stress); the last line says
# how many runs passed and failed.
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
logs=${STRESS_LOGS:-/tmp/menu-stress}
mkdir -p "$logs"
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 CI=true
rm -f "$logs"/*.ok "$logs"/*.failed

# run NAME COMMAND...: one run; NAME.ok, or NAME.failed beside its log (runs may go in parallel).
run() {
  local name=$1
  shift
  if "$@" >"$logs/$name.log" 2>&1 </dev/null; then
    rm -f "$logs/$name.log"
    : >"$logs/$name.ok"
  else
    : >"$logs/$name.failed"
    echo "FAILED: $name (log $logs/$name.log)"
  fi
}

busy() {  # busy processors until the given process ends
  local i
  for i in 1 2 3 4; do
    (while kill -0 "$1" 2>/dev/null; do :; done) &
  done
}

for r in $(seq 1 "$rounds"); do
  for b in build build-san; do
    [ -d "$b" ] || continue
    # Three at once, with busy processors beside them.
    for k in 1 2 3; do
      run "$b.parallel.$r.$k" ctest --test-dir "$b" --output-on-failure -j"$(nproc)" &
    done
    busy $!
    wait
    run "$b.two-cores.$r" taskset -c 0,1 ctest --test-dir "$b" --output-on-failure -j2
    run "$b.no-tty.$r" setsid -w ctest --test-dir "$b" --output-on-failure -j"$(nproc)"
  done
done
for b in build build-san; do
  [ -d "$b" ] || continue
  for t in "$b"/tests/os/os_test "$b"/tests/e2e/*; do
    [ -x "$t" ] && [ -f "$t" ] || continue
    case $(basename "$t") in os_test | *e2e*) ;; *) continue ;; esac
    run "$b.repeat.$(basename "$t")" "$t" --gtest_repeat=20
  done
done
passed=$(find "$logs" -name '*.ok' | wc -l)
failed=$(find "$logs" -name '*.failed' | wc -l)
echo "stress: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
