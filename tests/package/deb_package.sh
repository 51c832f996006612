#!/bin/sh
# deb_package.sh BUILD_DIR: makes the Debian package from the build (as `make deb` does) in a
# scratch place, unpacks it into a scratch root and runs every program there, and asks lintian.
# The package must hold a program with its manual page for every program, the shared data, its
# dependencies (lrzsz for the transfers, the libraries), and pass lintian without an error.
set -eu
build=$1
scratch=$(mktemp -d /tmp/marvoth_deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
(cd "$scratch" && umask 022 && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/marvoth_*.deb)
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
programs=$(ls "$root/usr/bin")
[ -n "$programs" ] || fail "no programs in /usr/bin"
for p in marvoth mvscan mvconv mvbuild mvfind cardfix mkxdf; do
  [ -x "$root/usr/bin/$p" ] || fail "$p is not in /usr/bin"
done
for p in $programs; do
  out=$("$root/usr/bin/$p" --help) || fail "$p --help exits $?"
  printf '%s\n' "$out" | head -1 | grep -q "^usage: $p " || fail "$p --help: $(printf '%s' "$out" | head -1)"
  page="$root/usr/share/man/man1/$p.1.gz"
  [ -f "$page" ] || fail "no manual page for $p"
  # The page's name line and its options come from the program's --help.
  zcat "$page" | grep -A1 '^\.SH NAME' | grep -q "^$p \\\\- [a-z]" || fail "$p(1) has no name line"
  zcat "$page" | grep -qF -- '\fB\-\-drive' || fail "$p(1) lists no options"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
  [ -x "$root/usr/bin/$(basename "$page" .1.gz)" ] || fail "$(basename "$page") documents no program"
done
for f in usr/share/marvoth/vol-idx.xdf usr/share/marvoth/sample/marvoth.cfg usr/share/marvoth/sample/door.sys \
         usr/share/doc/marvoth/sysop.md \
         usr/share/marvoth/sample/menu.txt usr/share/doc/marvoth/copyright usr/share/doc/marvoth/changelog.gz; do
  [ -f "$root/$f" ] || fail "/$f is missing"
done
cmp -s "$root/usr/share/marvoth/vol-idx.xdf" "$(dirname "$0")/../../data/vol-idx.xdf" || fail "vol-idx.xdf differs"
depends=$(dpkg-deb -f "$deb" Depends)
for d in lrzsz libc6 libncursesw6 libtelnet2; do
  printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$d\\b" || fail "Depends lacks $d: $depends"
done
lintian --fail-on error --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian"; }
grep -v '^running with root' "$scratch/lintian.log" || true
echo "package $(basename "$deb"): $(echo $programs | wc -w) programs with manual pages; lintian: no errors"
