#!/usr/bin/env bash
# Lints the man page, builds the Debian package from the build directory,
# unpacks it and checks what it holds and that its program runs.
# BUILD_DIR as for scripts/test.sh; the build is made when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/deps.sh" mandoc dpkg-dev file

fail() { echo "check-package: $*" >&2; exit 1; }

# Any warning fails, from either formatter.
lint=$(mandoc -T lint -W warning "$here/man/zeb.1" 2>&1) || true
[ -z "$lint" ] || fail "mandoc: $lint"
if command -v groff >/dev/null; then
  lint=$(groff -ww -z -man "$here/man/zeb.1" 2>&1) || fail "groff failed: $lint"
  [ -z "$lint" ] || fail "groff: $lint"
fi

cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/zeb_*.deb
out=$(cd "$build" && cpack -G DEB 2>&1) || fail "cpack failed: $out"
debs=("$build"/zeb_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no zeb_*.deb in $build"
deb=${debs[0]}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

bin=$unpacked/usr/bin/zeb
man=$unpacked/usr/share/man/man1/zeb.1.gz
[ -x "$bin" ] || fail "no executable usr/bin/zeb in $deb"
file -b "$bin" | grep -q '^ELF' || fail "usr/bin/zeb is not an ELF program: $(file -b "$bin")"
[ -f "$man" ] || fail "no usr/share/man/man1/zeb.1.gz in $deb"
gzip -dc "$man" | cmp -s - "$here/man/zeb.1" || fail "the packaged man page is not man/zeb.1"
[ -f "$unpacked/usr/share/doc/zeb/README.md" ] || fail "no usr/share/doc/zeb/README.md in $deb"

depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libc6*) ;; *) fail "Depends holds no libc6, were the binary's libraries found? '$depends'" ;; esac
case "$depends" in *mtools*) ;; *) fail "Depends holds no mtools, which image drives run: '$depends'" ;; esac
case "$depends" in *libssl*) ;; *) fail "Depends holds no libssl, whose libcrypto the catalogue opens: '$depends'" ;; esac

version=$(dpkg-deb -f "$deb" Version)
answer=$("$bin" --version </dev/null)
[ "$answer" = "zeb $version" ] || fail "unpacked zeb --version says '$answer', the package is $version"

echo "check-package: $(basename "$deb") holds zeb, zeb(1) and the README; Depends: $depends"
