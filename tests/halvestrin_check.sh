#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Links Halvestrin.o on its own, as a user of the object would, with the
# GLPK library that CMake found, and checks that the program it gives loads
# that library and prints what Quorvel prints.
# Usage: halvestrin_check.sh CXX HALVESTRIN.O GLPK-LIBRARY QUORVEL GRAPH...
# QUORVEL_LINK_FLAGS, when set, are added to the link (the sanitizer build
# needs its runtimes).
set -eu
cxx=$1 object=$2 glpk=$3 quorvel=$4
shift 4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# shellcheck disable=SC2086
"$cxx" "$object" ${QUORVEL_LINK_FLAGS:-} "$glpk" \
  -Wl,-rpath,"$(dirname "$glpk")" -o "$dir/x"
sh "$(dirname "$0")/loads_glpk.sh" "$dir/x" "$glpk"
for graph in "$@"; do
  "$quorvel" "$graph" | sed 1,2d >"$dir/expected"
  "$dir/x" "$graph" | sed 1,2d >"$dir/actual"
  cmp "$dir/expected" "$dir/actual"
done
"$dir/x" | grep -qx "Quorvel filename"
echo "Halvestrin.o links into a program that matches Quorvel"
