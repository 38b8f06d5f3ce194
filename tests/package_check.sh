#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the build's Debian package with CPack, unpacks it with dpkg-deb and
# checks what it holds: a program that runs from the unpacked tree with no
# run path, the object file, the header, man pages compressed as Debian
# wants, the copyright file, the version, and a dependency on GLPK's library
# package.
# Usage: package_check.sh CPACK BUILD-DIR VERSION GRAPH
set -eu
cpack=$1 build=$2 version=$3 graph=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$build" && "$cpack" -G DEB -B "$dir/out" >/dev/null)
deb=$(echo "$dir"/out/*.deb)
test "$(basename "$deb")" = \
  "quorvel_${version}_$(dpkg-deb -f "$deb" Architecture).deb"
test "$(dpkg-deb -f "$deb" Version)" = "$version"
dpkg-deb -f "$deb" Depends | grep -q 'libglpk'
root="$dir/root"
dpkg-deb -x "$deb" "$root"

program="$root/usr/bin/Quorvel"
"$program" "$graph" | grep -qx "Z = 0 ;"
if command -v readelf >/dev/null 2>&1 &&
    readelf -d "$program" | grep -q 'R[UN]*PATH'; then
  echo "the packaged program has a run path" >&2
  exit 1
fi
test -s "$root/usr/lib/Halvestrin.o"
test -s "$root/usr/include/quorvel.h"
test -s "$root/usr/share/doc/quorvel/copyright"
uncompressed=$(find "$root/usr/share/man" -type f ! -name '*.gz')
if [ -n "$uncompressed" ]; then
  echo "man pages not compressed: $uncompressed" >&2
  exit 1
fi
page="$root/usr/share/man/man1/Quorvel.1.gz"
gzip -t "$page"
if command -v man >/dev/null 2>&1 && command -v groff >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$page" 2>&1 | grep -q "EXIT STATUS"
fi
echo "the Debian package unpacks and runs"
