#!/bin/sh
# Installs the build into a temporary prefix and checks what lands there:
# a working program that loads the GLPK the build found, with no run path
# but to that GLPK's folder, the object file, the header and a man page
# that renders.
# Usage: install_check.sh CMAKE BUILD-DIR GLPK-LIBRARY GRAPH
set -eu
cmake=$1 build=$2 glpk=$3 graph=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/bin/Quorvel"
"$program" "$graph" | grep -qx "Z = 0 ;"
sh "$(dirname "$0")/loads_glpk.sh" "$program" "$glpk"
if command -v readelf >/dev/null 2>&1; then
  runpath=$(readelf -d "$program" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p')
  if [ -n "$runpath" ] && [ "$runpath" != "$(dirname "$glpk")" ]; then
    echo "the installed program's run path is $runpath" >&2
    exit 1
  fi
fi
test -n "$(find "$prefix" -name Halvestrin.o -size +0)"
test -s "$prefix/include/quorvel.h"
page="$prefix/share/man/man1/Quorvel.1"
test -s "$page"
if command -v man >/dev/null 2>&1 && command -v groff >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$page" 2>&1 | grep -q "EXIT STATUS"
fi
echo "installed into a temporary prefix and ran"
