#!/bin/sh
# Installs the build into a temporary prefix and checks what lands there:
# working programs, the object file, the header and man pages that render.
# Usage: install_check.sh BUILD-DIR GRAPH
set -eu
build=$1 graph=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/Quorvel" "$graph" | grep -qx "Z = 0 ;"
"$prefix/bin/Quorvel" "$graph" | "$prefix/bin/Quorvel-draw" | grep -q "</svg>"
test -n "$(find "$prefix" -name Halvestrin.o -size +0)"
test -s "$prefix/include/quorvel.h"
for page in "$prefix/share/man/man1/Quorvel.1" \
            "$prefix/share/man/man1/Quorvel-draw.1"; do
  test -s "$page"
  if command -v man >/dev/null 2>&1 && command -v groff >/dev/null 2>&1; then
    MANWIDTH=80 man -l "$page" 2>&1 | grep -q "EXIT STATUS"
  fi
done
echo "installed into a temporary prefix and ran"
