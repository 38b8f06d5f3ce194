#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that PROGRAM loads the GLPK library that CMake found, LIBRARY, and
# not some other copy the loader finds first. A static GLPK is not loaded.
# Usage: loads_glpk.sh PROGRAM LIBRARY
set -eu
program=$1 library=$2
case $library in *.a) exit 0 ;; esac
loaded=$(ldd "$program" | sed -n 's/^[[:space:]]*libglpk[^ ]* => \([^ ]*\) .*/\1/p')
if [ -z "$loaded" ] || [ "$(realpath "$loaded")" != "$(realpath "$library")" ]; then
  echo "$program loads GLPK from ${loaded:-nowhere}, not from $library" >&2
  exit 1
fi
