#!/usr/bin/env bash
# The bash completions against the programs' own --help: every long option of menuexec,
# menumaint, usermaint, menushell and keyedtool, keyedtool's commands, and each menuctl command
# of its help with exactly the options its line names, must be offered. bash-completion's
# helpers are stood in for (no file is listed), so it runs without bash-completion installed.
#   tests/package/completions.sh COMPLETIONS_DIR BIN_DIR
set -euo pipefail
comp=$1 bin=$2
fail() { echo "completion check: $*" >&2; exit 1; }
# What the completion of program offers for the words given (the last one is being typed),
# with bash-completion's helpers stood in for: no files are listed.
offered() {
  local program=$1; shift
  bash -c '
    _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]};
                         words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
    _filedir() { :; }
    complete() { :; }
    . "$1"; fn=_$2; shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    "$fn"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$comp/$program" "$program" "$program" "$@"
}
long_options() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
for p in menuexec menumaint usermaint menushell keyedtool; do
  got=$(offered "$p" --)
  # menushell's --account goes with --check only, and is offered after it.
  [ "$p" != menushell ] || got+=$'\n'$(offered "$p" --check --)
  for o in $("$bin/$p" --help | long_options); do
    grep -qx -- "$o" <<<"$got" || fail "$p: $o is not offered"
  done
done
got=$(offered keyedtool "")
for c in check dump rebuild; do grep -qx "$c" <<<"$got" || fail "keyedtool: $c is not offered"; done
# keyedtool by position: "dups" only where its synopsis has it, nothing where a number goes.
for words in "check A.DAT 95 A.IDX 8 |dups" "dump A.IDX 8 |dups" "dump A.DAT 95 A.IDX 8 |dups" \
             "rebuild A.DAT 95 A.IDX 8 4 |dups" "check A.DAT |" "rebuild A.DAT 95 A.IDX 8 |" "dump A.IDX |"; do
  read -ra typed <<<"${words%|*}"
  [ "$(offered keyedtool "${typed[@]}" "")" = "${words#*|}" ] || fail "keyedtool ${words%|*}: offers \"$(offered keyedtool "${typed[@]}" "")\""
done
# menuctl: each command of its help, with the options its line (and the lines that go on it) names.
commands=$("$bin/menuctl" --help | awk '/^Commands:/ { on = 1; next } /^$/ { on = 0 }
  on && /^  [a-z]/ { if (cmd != "") print cmd "|" opts; cmd = $1; if ($2 ~ /^[a-z]+$/) cmd = cmd " " $2; opts = "" }
  on { n = split($0, w, /[^a-z-]+/); for (i = 1; i <= n; i++) if (w[i] ~ /^--/) opts = opts " " w[i] }
  END { if (cmd != "") print cmd "|" opts }')
[ -n "$commands" ] || fail "no commands in menuctl --help"
while IFS='|' read -r cmd opts; do
  read -ra words <<<"$cmd"
  top=$(offered menuctl "")
  grep -qx "${words[0]}" <<<"$top" || fail "menuctl: ${words[0]} is not offered"
  if [ ${#words[@]} -gt 1 ]; then
    grep -qx "${words[1]}" <<<"$(offered menuctl "${words[0]}" "")" || fail "menuctl: $cmd is not offered"
  fi
  got=$(offered menuctl "${words[@]}" x --)
  for o in $opts; do grep -qx -- "$o" <<<"$got" || fail "menuctl $cmd: $o is not offered"; done
  for o in $got; do [[ " $opts " == *" $o "* ]] || fail "menuctl $cmd: $o is offered but not taken"; done
done <<<"$commands"
