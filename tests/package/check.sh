#!/usr/bin/env bash
# The Debian package: made by cpack in a built tree (twice, and the two must be the same bytes),
# unpacked into a scratch root, its file list and control fields checked, every man page
# rendered without a warning, the completion scripts read by bash -n and offering every command
# and option the programs' --help names (completions.sh), the configuration it
# ships checked by the shipped menushell, the README's sshd block compared with the shipped
# example (ForceCommand in both), every audit event of the sources found in menushell-audit(7),
# the unpacked programs asked for their version, and
# lintian run on it (-I --pedantic: every tag mended or overridden with its reason), and the
# maintainer scripts run with each argument dpkg passes them under a scratch DPKG_ROOT. With --apt (CI,
# as root on a throwaway machine) a second tree is built from the same sources and must give
# the same package, and the package is installed for real with apt-get: the login shell is in
# /etc/shells, and a removal takes it out, names the accounts that still use it and leaves
# them a message in its place; a purge removes that too.
#   tests/package/check.sh BUILD_DIR [--apt]
set -euo pipefail
build=$(cd "$1" && pwd)
apt=${2:-}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/menupkg.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package check: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
# cpack writes into the build tree; a copy of its output keeps parallel runs apart.
pack() {
  (cd "$scratch" && cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$scratch/cpack.log" 2>&1) \
    || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
  ls "$2"/*.deb
}
deb=$(pack "$build" "$scratch/out")
[ "$(basename "$deb")" = "menushell_${version}_amd64.deb" ] || fail "unexpected name $(basename "$deb")"
again=$(pack "$build" "$scratch/out2")
cmp -s "$deb" "$again" || fail "two cpack runs gave different packages"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | sort > "$scratch/files"
doc=usr/share/doc/menushell
for f in usr/bin/menuexec usr/bin/menumaint usr/bin/usermaint usr/bin/keyedtool usr/bin/menuctl \
         usr/bin/menushell etc/menushell.conf \
         usr/share/man/man1/menuexec.1.gz usr/share/man/man1/menumaint.1.gz \
         usr/share/man/man1/usermaint.1.gz usr/share/man/man1/keyedtool.1.gz \
         usr/share/man/man1/menuctl.1.gz usr/share/man/man1/menushell.1.gz usr/share/man/man1/menunoshell.1.gz \
         usr/share/man/man5/menu-files.5.gz usr/share/man/man5/menushell.conf.5.gz \
         usr/share/man/man7/menushell-audit.7.gz \
         usr/lib/tmpfiles.d/menushell.conf usr/libexec/menushell/menurecord \
         $doc/README.md.gz $doc/copyright $doc/changelog.gz \
         $doc/examples/sshd_config.d/menushell.conf $doc/examples/MAIN.BAT.example \
         $doc/examples/mkdemo/mkdemo.cpp; do
  grep -qx "$f" "$scratch/files" || fail "$f is not in the package"
done
for p in menuexec menumaint usermaint keyedtool menuctl menushell; do
  grep -qx "usr/share/bash-completion/completions/$p" "$scratch/files" || fail "no completion for $p"
done
for f in $doc/LICENSE $doc/README.md; do
  ! grep -qx "$f" "$scratch/files" || fail "$f is in the package"
done

# The sshd block of the README is the shipped example's, ForceCommand included.
sed -n '/^Match Group menuusers$/,/^```$/p' "$source_dir/README.md" | grep -v '^```$' | awk '{$1 = $1; print}' \
  > "$scratch/readme-sshd"
grep -v '^#' "$source_dir/examples/sshd_config.d/menushell.conf" | grep -v '^$' | awk '{$1 = $1; print}' \
  > "$scratch/example-sshd"
cmp -s "$scratch/readme-sshd" "$scratch/example-sshd" || fail "the README's sshd block is not the example's"
grep -qx "ForceCommand /usr/bin/menushell" "$scratch/example-sshd" || fail "the sshd example lacks ForceCommand"

# Every event the programs log (and the failure line of toolkit/audit.cpp) has its entry in
# menushell-audit(7).
events=$(grep -rhoE --include=*.cpp 'audit::log\(audit::Facility::[A-Za-z]+, "[a-z_]+"' "$source_dir" \
           --exclude-dir=tests --exclude-dir='build*' | sed 's/.*"\(.*\)"/\1/' | sort -u)
[ -n "$events" ] || fail "no audit events found in the sources"
for e in $events failed dropped; do
  grep -q "^\*$e\*" "$source_dir/man/menushell-audit.7.scd" || fail "menushell-audit(7) lacks $e"
done

dpkg-deb -f "$deb" > "$scratch/control"
grep -qx "Homepage: https://menushell.org/" "$scratch/control" || fail "no Homepage field"
grep -qx "Multi-Arch: foreign" "$scratch/control" || fail "no Multi-Arch field"
[ "$(dpkg-deb -f "$deb" Recommends)" = libtinfo6 ] || fail "Recommends is not libtinfo6"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends is \"$depends\", not libc6 alone"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | sort | grep -v '^$' > "$scratch/control-files"
grep -qx usr/share/lintian/overrides/menushell "$scratch/files" || fail "no lintian overrides"
grep -qx $doc/README.Debian "$scratch/files" || fail "no README.Debian"
for f in conffiles postinst prerm postrm; do
  grep -qx "$f" "$scratch/control-files" || fail "no $f among the control files"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for p in menuexec menumaint usermaint keyedtool menuctl menushell; do
  file "$root/usr/bin/$p" | grep -q "stripped" && ! file "$root/usr/bin/$p" | grep -q "not stripped" \
    || fail "$p is not stripped"
  [ "$("$root/usr/bin/$p" --version </dev/null)" = "$p $version" ] || fail "$p --version"
done
[ "$("$root/usr/libexec/menushell/menurecord" --version </dev/null)" = "menurecord $version" ] \
  || fail "menurecord --version"
[ "$(stat -c %a "$root/usr/libexec/menushell/menurecord")" = 755 ] \
  || fail "the recorder is set-user-id in the archive: only its statoverride may make it so"
# The shipped file is sound but for its menu directory, which the administrator makes (the
# README's first installation): that must be its one fault.
shipped_check() {
  local out
  out=$("$@" 2>&1) && return 0
  [[ "$out" =~ ^"menushell: "[^:]*"/etc/menushell.conf:"[0-9]+": "("/srv/menus does not exist"|"the menu /srv/menus/MAIN.MDF does not exist")$ ]]
}
shipped_check "$root/usr/bin/menushell" --check "$root/etc/menushell.conf" \
  || fail "the shipped /etc/menushell.conf is not sound"
for page in "$root"/usr/share/man/man*/*.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for c in "$root"/usr/share/bash-completion/completions/*; do
  bash -n "$c" || fail "$(basename "$c"): bash -n"
done
"$source_dir/tests/package/completions.sh" "$root/usr/share/bash-completion/completions" "$root/usr/bin" \
  || fail "a completion does not offer what its program takes"

# Every tag lintian gives, the informational ones included, is either mended or overridden in
# the package with its reason (packaging/debian/lintian-overrides).
if command -v lintian >/dev/null; then
  lintian -I --pedantic --tag-display-limit 0 "$deb" > "$scratch/lintian" 2>/dev/null || true
  ! grep -E '^[EWIPXC]:' "$scratch/lintian" || fail "lintian reports tags that are not overridden"
fi

# The maintainer scripts as dpkg runs them, with each argument it passes, on a scratch system
# under DPKG_ROOT: a merged /usr (both names of the shell registered) and a split one.
ctl="$scratch/ctl"
dpkg-deb -e "$deb" "$ctl"
droot="$scratch/droot"
script() { DPKG_ROOT="$droot" sh "$ctl/$1" "${@:2}" 2>>"$scratch/scripts.err"; }
shells() { grep menushell "$droot/etc/shells" | tr '\n' ' '; }
for usr in merged split; do
  rm -rf "$droot"
  mkdir -p "$droot/etc" "$droot/usr/bin" "$droot/usr/lib/tmpfiles.d" "$droot/run"
  if [ $usr = merged ]; then ln -s usr/bin "$droot/bin"; both="/usr/bin/menushell /bin/menushell "; else
    mkdir "$droot/bin"; both="/usr/bin/menushell "; fi
  printf '/bin/sh\n' > "$droot/etc/shells"
  printf 'root:x:0:0::/root:/bin/sh\n' > "$droot/etc/passwd"
  cp "$root/usr/lib/tmpfiles.d/menushell.conf" "$droot/usr/lib/tmpfiles.d/"
  cp "$root/usr/bin/menushell" "$droot/usr/bin/"
  script postinst configure || fail "$usr: postinst configure"
  [ "$(shells)" = "$both" ] || fail "$usr: after configure /etc/shells holds \"$(shells)\""
  if [ "$(id -u)" = 0 ] && command -v systemd-tmpfiles >/dev/null; then
    [ -d "$droot/run/menushell" ] || fail "$usr: configure made no $droot/run/menushell"
  fi
  for abort in abort-upgrade abort-deconfigure abort-remove; do
    rm -rf "$droot/run/menushell"
    script postinst $abort 1.0 || fail "$usr: postinst $abort"
    [ "$(shells)" = "$both" ] || fail "$usr: postinst $abort changed /etc/shells"
    if [ "$(id -u)" = 0 ] && command -v systemd-tmpfiles >/dev/null; then
      [ -d "$droot/run/menushell" ] || fail "$usr: postinst $abort made no runtime directory"
    fi
  done
  for step in "prerm upgrade 1.1" "postrm upgrade 1.1" "prerm failed-upgrade 1.1" "postrm abort-upgrade 1.1"; do
    # shellcheck disable=SC2086
    script $step || fail "$usr: $step"
    [ "$(shells)" = "$both" ] || fail "$usr: $step changed /etc/shells"
  done
  script postrm abort-install || fail "$usr: postrm abort-install"
  [ -z "$(shells)" ] || fail "$usr: postrm abort-install left \"$(shells)\""
  # A removal with an account left on the shell names it and leaves the notice; a purge takes
  # the notice away.
  script postinst configure
  printf 'alice:x:1000:1000::/home/alice:/usr/bin/menushell\n' >> "$droot/etc/passwd"
  script prerm remove || fail "$usr: prerm remove"
  grep -qx "  alice" "$scratch/scripts.err" || fail "$usr: prerm remove did not name alice"
  rm "$droot/usr/bin/menushell"
  script postrm remove || fail "$usr: postrm remove"
  [ -z "$(shells)" ] || fail "$usr: postrm remove left \"$(shells)\""
  grep -q "not installed" "$droot/usr/bin/menushell" || fail "$usr: no notice in place of the shell"
  script postrm purge || fail "$usr: postrm purge"
  [ ! -e "$droot/usr/bin/menushell" ] || fail "$usr: the purge left the notice"
  [ ! -e "$droot/run/menushell" ] || fail "$usr: the purge left the runtime directory"
  for s in postinst prerm postrm; do
    ! script $s frobnicate || fail "$usr: $s takes an unknown argument"
  done
  : > "$scratch/scripts.err"
done

# dpkg's own abort paths, as root, on a scratch system of its own (dpkg --root, the scripts run
# with DPKG_ROOT): variants of the package whose preinst or prerm fails. A new installation
# called off runs its postrm abort-install (the shell an earlier one left registered goes); an
# upgrade called off runs the old postinst abort-upgrade, a removal called off its postinst
# abort-remove (the shell stays, the runtime directory is made again).
if [ "$(id -u)" = 0 ]; then
  sys="$scratch/sys"
  mkdir -p "$sys/var/lib/dpkg/info" "$sys/var/lib/dpkg/updates" "$sys/etc" "$sys/usr/bin" "$sys/run"
  touch "$sys/var/lib/dpkg/status"
  ln -s usr/bin "$sys/bin"
  printf '/bin/sh\n/usr/bin/menushell\n/bin/menushell\n' > "$sys/etc/shells"
  printf 'root:x:0:0::/root:/bin/sh\n' > "$sys/etc/passwd"
  variant() {  # variant SCRIPT NAME: the package with SCRIPT failing, as $scratch/NAME.deb
    rm -rf "${scratch:?}/$2"
    dpkg-deb -R "$deb" "${scratch:?}/$2"
    printf '#!/bin/sh\nexit 1\n' > "$scratch/$2/DEBIAN/$1"
    chmod 755 "$scratch/$2/DEBIAN/$1"
    sed -i "s/^Version: .*/Version: ${version}+$2/" "$scratch/$2/DEBIAN/control"
    dpkg-deb -b --root-owner-group "$scratch/$2" "$scratch/$2.deb" >/dev/null
  }
  pkg() { dpkg --root="$sys" --force-script-chrootless --force-depends --log=/dev/null "$@" >/dev/null 2>&1; }
  sysshells() { grep menushell "$sys/etc/shells" | tr '\n' ' '; }
  variant preinst nopreinst
  variant prerm noprerm
  ! pkg -i "$scratch/nopreinst.deb" || fail "dpkg: a failing preinst installed"
  [ -z "$(sysshells)" ] || fail "dpkg abort-install left \"$(sysshells)\" in /etc/shells"
  pkg -i "$deb" || fail "dpkg --root -i"
  [ "$(sysshells)" = "/usr/bin/menushell /bin/menushell " ] || fail "dpkg: installed, /etc/shells holds \"$(sysshells)\""
  rm -rf "${sys:?}/run/menushell"
  ! pkg -i "$scratch/nopreinst.deb" || fail "dpkg: a failing preinst upgraded"
  [ -d "$sys/run/menushell" ] || fail "dpkg abort-upgrade made no runtime directory"
  [ "$(sysshells)" = "/usr/bin/menushell /bin/menushell " ] || fail "dpkg abort-upgrade changed /etc/shells"
  pkg -i "$scratch/noprerm.deb" || fail "dpkg: the upgrade to a failing prerm"
  rm -rf "${sys:?}/run/menushell"
  ! pkg -r menushell || fail "dpkg: a failing prerm removed"
  [ -d "$sys/run/menushell" ] || fail "dpkg abort-remove made no runtime directory"
  [ "$(sysshells)" = "/usr/bin/menushell /bin/menushell " ] || fail "dpkg abort-remove changed /etc/shells"
fi

if [ "$apt" = "--apt" ]; then
  # A second tree from the same sources gives the same package.
  cmake -S "$source_dir" -B "$scratch/b2" -DMENU_TESTS=OFF >/dev/null
  cmake --build "$scratch/b2" -j "${JOBS:-$(nproc)}" >/dev/null
  cmp -s "$deb" "$(pack "$scratch/b2" "$scratch/out3")" || fail "a second build gave a different package"

  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install failed"
  [ "$(menuexec --version)" = "menuexec $version" ] || fail "installed menuexec --version"
  man -w menuexec >/dev/null || fail "man menuexec not found after the install"
  grep -qx /usr/bin/menushell /etc/shells || fail "/etc/shells lacks /usr/bin/menushell"
  if [ -L /bin ]; then grep -qx /bin/menushell /etc/shells || fail "/etc/shells lacks /bin/menushell"; fi
  shipped_check menushell --check || fail "menushell --check of the installed configuration"
  # The recorder becomes _menurec; the recordings' folder is that account's, the group root's.
  [ "$(stat -c '%U %a' /usr/libexec/menushell/menurecord)" = "_menurec 4755" ] \
    || fail "the recorder is $(stat -c '%U %a' /usr/libexec/menushell/menurecord), not _menurec 4755"
  [ "$(stat -c '%U %G %a' /var/log/menushell/recordings)" = "_menurec root 2750" ] \
    || fail "the recordings' folder is $(stat -c '%U %G %a' /var/log/menushell/recordings)"
  # A menu account cannot start the recorder into another folder or under another name.
  rec_user="mpr$$"
  useradd -M -N -s /bin/sh "$rec_user"
  said=$(su -s /bin/sh "$rec_user" -c \
    '/usr/libexec/menushell/menurecord --dir /tmp 20270101-000000+root+X+00.cast 80 25 xterm t' \
    2>&1 </dev/null || true)
  [ "$said" = "options_refused" ] || { userdel "$rec_user"; fail "the recorder took --dir from a user: $said"; }
  said=$(su -s /bin/sh "$rec_user" -c \
    '/usr/libexec/menushell/menurecord 20270101-000000+root+X+00.cast 80 25 xterm t' 2>&1 </dev/null || true)
  [ "$said" = "account_mismatch" ] || { userdel "$rec_user"; fail "the recorder recorded under root's name: $said"; }
  userdel "$rec_user"
  user="mpk$$"
  useradd -M -N -s /usr/bin/menushell "$user"
  out=$(DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq menushell 2>&1) || { userdel "$user"; fail "remove"; }
  ! grep -q menushell /etc/shells || { userdel "$user"; fail "the removal left it in /etc/shells"; }
  grep -q "^  $user\$" <<<"$(tr -d '\r' <<<"$out")" || { userdel "$user"; fail "the removal did not name $user: $out"; }
  said=$(su -s /usr/bin/menushell "$user" -c true 2>&1 </dev/null || true)
  userdel "$user"
  [ "$said" = "This account offers a menu only (the menu programs are not installed: ask the administrator)." ] \
    || fail "after the removal the account got \"$said\""
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq menushell >/dev/null
  [ ! -e /usr/bin/menushell ] || fail "the purge left /usr/bin/menushell"
  [ ! -e /etc/menushell.conf ] || fail "the purge left /etc/menushell.conf"
  [ ! -e /run/menushell ] || fail "the purge left /run/menushell"
  [ ! -e /var/log/menushell ] || fail "the purge left /var/log/menushell"
  ! dpkg-statoverride --list /usr/libexec/menushell/menurecord >/dev/null || fail "the purge left the statoverride"
fi
echo "package check: $(basename "$deb") sound"
