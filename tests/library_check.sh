#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and builds a user's program
# (library_user/: every installed header, and its own global Edge,
# InputGraph, QuorvelError, Format and Count) against the installed
# libraries in every way a user would: through find_package(Quorvel),
# shared and static; through pkg-config; and with plain -I and -L, shared
# and static. Each program must compile warning-free, run, find the right
# width, read library_user/deps.graphml and write its picture. Each shared
# library must carry its soname and export the public API only (namespace
# quorvel, nothing of quorvel::detail nor of the standard library), and a
# program linked with them must load them from the prefix.
# QUORVEL_LINK_FLAGS, when set, are added to every link (the sanitizer
# build's runtimes).
# Usage: library_check.sh CMAKE BUILD-DIR CXX USER-SOURCE-DIR [PKG-CONFIG]
# (without PKG-CONFIG that way is left out, saying so)
set -eu
cmake=$1 build=$2 cxx=$3 user=$4 pkg_config=${5:-}
link_flags=${QUORVEL_LINK_FLAGS:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
prefix="$dir/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for header in cutwidth_dp.h edge.h error.h export.h graph_files.h picture.h; do
  test -s "$prefix/include/quorvel/$header"
done
config=$(find "$prefix" -name QuorvelConfig.cmake)
test -n "$config" && test -n "$(find "$prefix" -name QuorvelConfigVersion.cmake)"
pc=$(find "$prefix" -name quorvel-cutwidth-dp.pc)
test -n "$pc"
pcdir=$(dirname "$pc")
test -f "$pcdir/quorvel-graph-files.pc" && test -f "$pcdir/quorvel-picture.pc"
libdir=$(dirname "$pcdir")
libraries="cutwidth_dp quorvel_graph_files quorvel_picture"
for library in $libraries; do
  test -f "$libdir/lib$library.a"
  soname=$(readelf -d "$libdir/lib$library.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
  # the major version alone: a user's program keeps working across minor ones
  case $soname in
    "lib$library.so."*[!0-9]* | "lib$library.so.") bad=1 ;;
    "lib$library.so."[0-9]*) bad=0 ;;
    *) bad=1 ;;
  esac
  if [ "$bad" -ne 0 ]; then
    echo "the shared library's soname is '$soname', not lib$library.so.MAJOR" >&2
    exit 1
  fi
  test -f "$libdir/$soname"
  # the public API only: functions of namespace quorvel and its types'
  # type information, nothing internal
  exports=$(nm -DC --defined-only "$libdir/$soname" | cut -d' ' -f3-)
  test -n "$exports"
  others=$(printf '%s\n' "$exports" | grep -v -e '^quorvel::' \
             -e '^typeinfo for quorvel::' -e '^typeinfo name for quorvel::' \
             -e '^vtable for quorvel::' || true)
  internal=$(printf '%s\n' "$exports" | grep 'detail' || true)
  if [ -n "$others$internal" ]; then
    echo "$soname exports more than the public API:" >&2
    printf '%s\n' "$others" "$internal" | sed '/^$/d' | head -n 20 >&2
    exit 1
  fi
done

# what user.cpp finds for its graph and the GraphML file, and the picture
graph="$user/deps.graphml"
run() {
  rm -f "$dir/picture.svg"
  out=$("$@" "$graph" "$dir/picture.svg") || { echo "$* failed: $out" >&2; exit 1; }
  test "$out" = "width 4, 7 vertices" || { echo "$*: $out" >&2; exit 1; }
  grep -q '</svg>' "$dir/picture.svg" || { echo "$*: no picture" >&2; exit 1; }
}
# a program linked with the shared libraries loads them from the prefix
loads_library() {
  for library in $libraries; do
    loaded=$(ldd "$1" | sed -n "s/^[[:space:]]*lib$library[^ ]* => \([^ ]*\) .*/\1/p")
    soname=$(readelf -d "$libdir/lib$library.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
    if [ "$(realpath "${loaded:-/nowhere}")" != "$(realpath "$libdir/$soname")" ]; then
      echo "$1 loads lib$library from ${loaded:-nowhere}, not from $libdir" >&2
      exit 1
    fi
  done
}
# a program linked with the static ones needs none of them
needs_no_library() {
  if readelf -d "$1" | grep '(NEEDED)' | grep -q 'libcutwidth_dp\|libquorvel_'; then
    echo "$1 needs a shared library of the project" >&2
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

# The rest finds the shared libraries as the loader would once installed.
LD_LIBRARY_PATH="$libdir"
export LD_LIBRARY_PATH

# pkg-config: the picture's file brings the graph files' and the solver's
if [ -n "$pkg_config" ]; then
  flags=$(PKG_CONFIG_PATH="$pcdir" "$pkg_config" --cflags --libs quorvel-picture)
  # shellcheck disable=SC2086
  "$cxx" $warnings "$user/user.cpp" $flags $link_flags -o "$dir/user-pc"
  run "$dir/user-pc"
  loads_library "$dir/user-pc"
  flags=$(PKG_CONFIG_PATH="$pcdir" "$pkg_config" --static --cflags --libs quorvel-picture |
          sed 's/-l\(quorvel_picture\|quorvel_graph_files\|cutwidth_dp\)\b/-l:lib\1.a/g')
  # shellcheck disable=SC2086
  "$cxx" $warnings "$user/user.cpp" $flags $link_flags -o "$dir/user-pc-static"
  run "$dir/user-pc-static"
  needs_no_library "$dir/user-pc-static"
  # The README's example (its first C++ block), as the README shows it and says to build it: it
  # draws the GraphML file's answer.
  source=$(cd "$user/../.." && pwd)
  example="$source/examples/solve_and_draw.cpp"
  awk '/^```cpp$/ { n++; next } n == 1 && /^```$/ { exit } n == 1' \
    "$source/README.md" > "$dir/shown.cpp"
  cmp -s "$dir/shown.cpp" "$example" ||
    { echo "README.md's C++ example is not $example" >&2; exit 1; }
  flags=$(PKG_CONFIG_PATH="$pcdir" "$pkg_config" --cflags --libs quorvel-picture)
  # shellcheck disable=SC2086
  "$cxx" $warnings "$example" $flags $link_flags -o "$dir/solve_and_draw"
  "$dir/solve_and_draw" "$graph" > "$dir/example.svg" 2> "$dir/example.err"
  test "$(cat "$dir/example.err")" = "width 4"
  grep -q '</svg>' "$dir/example.svg"
else
  echo "no pkg-config: that way not checked" >&2
fi

# plain -I and -L: the shared libraries, then the static ones by their paths
# shellcheck disable=SC2086
"$cxx" $warnings -I"$prefix/include" "$user/user.cpp" -L"$libdir" \
  -lquorvel_picture -lquorvel_graph_files -lcutwidth_dp -pthread $link_flags \
  -o "$dir/user-plain"
run "$dir/user-plain"
loads_library "$dir/user-plain"
# shellcheck disable=SC2086
"$cxx" $warnings -I"$prefix/include" "$user/user.cpp" \
  "$libdir/libquorvel_picture.a" "$libdir/libquorvel_graph_files.a" \
  "$libdir/libcutwidth_dp.a" -lcgraph -lz -ldl -lbliss -lgmp -pthread $link_flags \
  -o "$dir/user-plain-static"
run "$dir/user-plain-static"
needs_no_library "$dir/user-plain-static"
echo "a user's program built against the installed libraries six ways and ran, and the README's example"
