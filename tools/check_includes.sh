#!/usr/bin/env bash
# Checks that the folders include one another only along the layers: os (the operating system
# layer) includes only itself; console includes itself and os; keyed and toolkit include
# themselves, console and os; userdict (the user dictionary's
# changes, shared by the programs that make them) includes the layers; each program includes
# itself, userdict and the layers; tools include the layers' public headers. Only os/ includes
# system headers. No folder but a layer's own includes
# that layer's internal headers. Prints each include that breaks a rule; fails when there is one.
set -uo pipefail
cd "$(dirname "$0")/.."

allowed() {
  case "$1" in
    os) echo "os" ;;
    console) echo "console os" ;;
    keyed) echo "keyed console os" ;;
    toolkit) echo "toolkit console os" ;;
    userdict) echo "userdict toolkit keyed console os" ;;
    menuexec | menumaint | usermaint | menuctl) echo "$1 userdict toolkit keyed console os" ;;
    menushell) echo "menushell toolkit console os" ;;
    tools) echo "tools toolkit keyed console os" ;;
  esac
}
internal_headers="console/con_state.h os/internal.h keyed/internal.h"

# Outside os/ a file includes from the system only the C++ standard library (names without a
# point or a slash) and the headers of the libraries the build takes from Debian.
library_headers="CLI/ toml++/ nlohmann/"

bad=0
while IFS=: read -r file line text; do
  inc=$(sed -n 's/^#include <\([^>]*\)>.*/\1/p' <<<"$text")
  [ -z "$inc" ] && continue
  [[ "$inc" != *.* && "$inc" != */* ]] && continue
  lib=0
  for prefix in $library_headers; do [[ "$inc" == "$prefix"* ]] && lib=1; done
  [ $lib = 1 ] && continue
  echo "$file:$line: <$inc> is a system header: only os/ includes those"
  bad=1
done < <(grep -rn '^#include <' console keyed toolkit userdict menuexec menumaint usermaint menuctl menushell tools \
           --include='*.cpp' --include='*.h')
for dir in os console keyed toolkit userdict menuexec menumaint usermaint menuctl menushell tools; do
  ok=$(allowed "$dir")
  while IFS=: read -r file line text; do
    inc=$(sed -n 's/^#include "\([^"]*\)".*/\1/p' <<<"$text")
    [ -z "$inc" ] && continue
    top=${inc%%/*}
    if [[ "$inc" != */* ]] || [[ " $ok " != *" $top "* ]]; then
      echo "$file:$line: $dir may not include $inc"
      bad=1
    elif [ "$top" != "$dir" ] && [[ " $internal_headers " == *" $inc "* ]]; then
      echo "$file:$line: $inc is internal to $top"
      bad=1
    fi
  done < <(grep -rn '^#include "' "$dir" --include='*.cpp' --include='*.h')
done
exit $bad
