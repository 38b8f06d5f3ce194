#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that each PROGRAM holds nothing of GLPK or of the model: GLPK is
# neither among the libraries it needs (readelf's NEEDED) nor among those
# the loader brings in for it (ldd, which follows the libraries it needs in
# turn), and, where its symbols are still there, it defines or calls no
# glp_ function and holds none of the model's code (a static GLPK would show
# only there).
# Usage: loads_no_glpk.sh PROGRAM...
set -eu
for program in "$@"; do
  test -x "$program"
  if readelf -d "$program" | grep '(NEEDED)' | grep -q 'libglpk'; then
    echo "$program needs libglpk" >&2
    exit 1
  fi
  if ldd "$program" | grep -q 'libglpk'; then
    echo "$program loads libglpk: $(ldd "$program" | grep libglpk)" >&2
    exit 1
  fi
  found=$(nm -C "$program" 2>/dev/null |
          grep -E ' (glp_[a-z_]+|_glp_[a-z_]+|GenerateModel|LoadModel|SolveModel)\b' |
          head -n 3 || true)
  if [ -n "$found" ]; then
    echo "$program holds GLPK or the model: $found" >&2
    exit 1
  fi
done
