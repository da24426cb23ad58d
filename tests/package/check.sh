#!/usr/bin/env bash
# The Debian package: made by cpack in a built tree, unpacked into a scratch root, its file list
# checked, every man page rendered without a warning, the unpacked programs asked for their
# version, and lintian run on it (no error allowed). With --apt (CI, as root on a throwaway
# machine) it is also installed for real with apt-get and removed again.
#   tests/package/check.sh BUILD_DIR [--apt]
set -euo pipefail
build=$(cd "$1" && pwd)
apt=${2:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/menupkg.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
# cpack writes into the build tree; a copy of its output keeps parallel runs apart.
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
  >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$scratch"/out/*.deb)
[ "$(basename "$deb")" = "menushell_${version}_amd64.deb" ] || fail "unexpected name $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | sort > "$scratch/files"
for f in usr/bin/menuexec usr/bin/menumaint usr/bin/usermaint usr/bin/keyedtool usr/bin/menuctl \
         usr/share/man/man1/menuexec.1.gz usr/share/man/man8/menumaint.8.gz \
         usr/share/man/man8/usermaint.8.gz usr/share/man/man8/keyedtool.8.gz \
         usr/share/man/man5/menu-files.5.gz usr/share/man/man8/menuctl.8.gz \
         usr/share/doc/menushell/README.md usr/share/doc/menushell/LICENSE \
         usr/share/doc/menushell/copyright usr/share/doc/menushell/changelog.gz \
         usr/share/doc/menushell/examples/menushell \
         usr/share/doc/menushell/examples/sshd_config.example \
         usr/share/doc/menushell/examples/MAIN.BAT.example \
         usr/share/doc/menushell/examples/mkdemo/mkdemo.cpp; do
  grep -qx "$f" "$scratch/files" || fail "$f is not in the package"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for p in menuexec menumaint usermaint keyedtool menuctl; do
  file "$root/usr/bin/$p" | grep -q "stripped" && ! file "$root/usr/bin/$p" | grep -q "not stripped" \
    || fail "$p is not stripped"
  [ "$("$root/usr/bin/$p" --version </dev/null)" = "$p $version" ] || fail "$p --version"
done
for page in "$root"/usr/share/man/man*/*.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" > "$scratch/lintian" 2>/dev/null || true
  ! grep '^E:' "$scratch/lintian" || fail "lintian reports errors"
fi

if [ "$apt" = "--apt" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install failed"
  [ "$(menuexec --version)" = "menuexec $version" ] || fail "installed menuexec --version"
  man -w menuexec >/dev/null || fail "man menuexec not found after the install"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq menushell >/dev/null
fi
echo "package check: $(basename "$deb") sound"
