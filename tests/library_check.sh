#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and builds a user's program
# (library_user/) against the installed solver library in every way a user
# would: through find_package(Quorvel), shared and static; through
# pkg-config; and with plain -I and -L, shared and static. Each program must
# compile warning-free, run and find the right width; the shared library
# must carry its soname, and a program linked with it must load it from the
# prefix. QUORVEL_LINK_FLAGS, when set, are added to every link (the
# sanitizer build's runtimes).
# Usage: library_check.sh CMAKE BUILD-DIR CXX USER-SOURCE-DIR [PKG-CONFIG]
# (without PKG-CONFIG that way is left out, saying so)
set -eu
cmake=$1 build=$2 cxx=$3 user=$4 pkg_config=${5:-}
link_flags=${QUORVEL_LINK_FLAGS:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
prefix="$dir/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

test -s "$prefix/include/quorvel/cutwidth_dp.h"
pc=$(find "$prefix" -name quorvel-cutwidth-dp.pc)
config=$(find "$prefix" -name QuorvelConfig.cmake)
test -n "$pc" && test -n "$config" && test -n "$(find "$prefix" -name QuorvelConfigVersion.cmake)"
libdir=$(dirname "$(dirname "$pc")")
test -f "$libdir/libcutwidth_dp.a"
soname=$(readelf -d "$libdir/libcutwidth_dp.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
# the major version alone: a user's program keeps working across minor ones
case $soname in
  libcutwidth_dp.so.*[!0-9]* | libcutwidth_dp.so.) bad=1 ;;
  libcutwidth_dp.so.[0-9]*) bad=0 ;;
  *) bad=1 ;;
esac
if [ "$bad" -ne 0 ]; then
  echo "the shared library's soname is '$soname', not libcutwidth_dp.so.MAJOR" >&2
  exit 1
fi
test -f "$libdir/$soname"

# what the solver finds for library_user/user.cpp's graph
run() {
  out=$("$@") || { echo "$* failed: $out" >&2; exit 1; }
  test "$out" = "width 4" || { echo "$*: $out" >&2; exit 1; }
}
# a program linked with the shared library loads it from the prefix
loads_library() {
  loaded=$(ldd "$1" | sed -n 's/^[[:space:]]*libcutwidth_dp[^ ]* => \([^ ]*\) .*/\1/p')
  if [ "$(realpath "${loaded:-/nowhere}")" != "$(realpath "$libdir/$soname")" ]; then
    echo "$1 loads the solver library from ${loaded:-nowhere}, not from $libdir" >&2
    exit 1
  fi
}
# a program linked with the static one does not need it
needs_no_library() {
  if readelf -d "$1" | grep '(NEEDED)' | grep -q 'libcutwidth_dp'; then
    echo "$1 needs the shared library" >&2
    exit 1
  fi
}
warnings="-std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror"

# find_package; CMake gives the shared program a run path to the prefix
# shellcheck disable=SC2086
"$cmake" -S "$user" -B "$dir/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$warnings" \
  -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >/dev/null
"$cmake" --build "$dir/cmake" >/dev/null
run "$dir/cmake/user-shared"
loads_library "$dir/cmake/user-shared"
run "$dir/cmake/user-static"
needs_no_library "$dir/cmake/user-static"

# The rest finds the shared library as the loader would once installed.
LD_LIBRARY_PATH="$libdir"
export LD_LIBRARY_PATH

# pkg-config
if [ -n "$pkg_config" ]; then
  flags=$(PKG_CONFIG_PATH="$(dirname "$pc")" "$pkg_config" --cflags --libs \
          quorvel-cutwidth-dp)
  # shellcheck disable=SC2086
  "$cxx" $warnings "$user/user.cpp" $flags $link_flags -o "$dir/user-pc"
  run "$dir/user-pc"
  loads_library "$dir/user-pc"
else
  echo "no pkg-config: that way not checked" >&2
fi

# plain -I and -L: the shared library, then the static one by its path
# shellcheck disable=SC2086
"$cxx" $warnings -I"$prefix/include" "$user/user.cpp" -L"$libdir" \
  -lcutwidth_dp -pthread $link_flags -o "$dir/user-plain"
run "$dir/user-plain"
loads_library "$dir/user-plain"
# shellcheck disable=SC2086
"$cxx" $warnings -I"$prefix/include" "$user/user.cpp" \
  "$libdir/libcutwidth_dp.a" -pthread $link_flags -o "$dir/user-plain-static"
run "$dir/user-plain-static"
needs_no_library "$dir/user-plain-static"
echo "a user's program built against the installed library four ways and ran"
