#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what lands there:
# working programs, Quorvel loading the GLPK the build found and the
# companions no GLPK at all, with no run path but to that GLPK's folder, the
# object file, the headers, the solver's library and man pages that render.
# Usage: install_check.sh CMAKE BUILD-DIR GLPK-LIBRARY GRAPH
set -eu
cmake=$1 build=$2 glpk=$3 graph=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/Quorvel" "$graph" | grep -qx "Z = 0 ;"
"$prefix/bin/Quorvel" "$graph" | "$prefix/bin/Quorvel-draw" | grep -q "</svg>"
for program in "$prefix/bin/Quorvel" "$prefix/bin/Quorvel-draw" \
               "$prefix/bin/Quorvel-dp"; do
  case $program in
    */Quorvel) sh "$(dirname "$0")/loads_glpk.sh" "$program" "$glpk" ;;
    *) sh "$(dirname "$0")/loads_no_glpk.sh" "$program" ;;
  esac
  if command -v readelf >/dev/null 2>&1; then
    runpath=$(readelf -d "$program" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]$/\1/p')
    if [ -n "$runpath" ] && [ "$runpath" != "$(dirname "$glpk")" ]; then
      echo "the run path of the installed $program is $runpath" >&2
      exit 1
    fi
  fi
done
test -n "$(find "$prefix" -name Halvestrin.o -size +0)"
test -s "$prefix/include/quorvel/quorvel.h"
test -s "$prefix/include/quorvel/quorvel_io.h"
test -s "$prefix/include/quorvel/quorvel_shared.h"
"$prefix/bin/Quorvel-dp" "$graph" | grep -qx "Z = 0 ;"
test -s "$prefix/include/quorvel/cutwidth_dp.h"
test -n "$(find "$prefix" -name libcutwidth_dp.a -size +0)"
for page in "$prefix/share/man/man1/Quorvel.1" \
            "$prefix/share/man/man1/Quorvel-draw.1" \
            "$prefix/share/man/man1/Quorvel-dp.1"; do
  test -s "$page"
  if command -v man >/dev/null 2>&1 && command -v groff >/dev/null 2>&1; then
    MANWIDTH=80 man -l "$page" 2>&1 | grep -q "EXIT STATUS"
  fi
done
echo "installed into a temporary prefix and ran"
