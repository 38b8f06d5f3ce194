#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the build's Debian packages with CPack, unpacks them with dpkg-deb
# and checks what they hold:
#   quorvel: programs that run from the unpacked tree with no run path, the
#     companions without GLPK, the object file and its headers, man pages
#     compressed as Debian wants, the version, a dependency on GLPK's
#     library package;
#   libcutwidth-dpN, libquorvel-graph-filesN, libquorvel-pictureN: each
#     shared library under its soname, with a shlibs file;
#   libcutwidth-dp-dev: the headers, the static libraries, the links to the
#     shared ones, the CMake package and the pkg-config files, and a
#     dependency on exactly its version of each library; a user's program
#     builds against the unpacked tree through the picture's pkg-config
#     file and runs;
#   python3-quorvel, where the module is built: the module under
#     dist-packages, depending on the Python it was built for, and (where
#     QUORVEL_PYTHON names that Python) imported from the unpacked tree
#     and solving;
# and the copyright file in each.
# With OUT-DIR (or QUORVEL_PACKAGES in the environment) the packages are
# left there, for CI to check with lintian and install: made once.
# Usage: package_check.sh CPACK BUILD-DIR VERSION GRAPH CXX USER-SOURCE-DIR [OUT-DIR]
set -eu
cpack=$1 build=$2 version=$3 graph=$4 cxx=$5 user=$6
out=${7:-${QUORVEL_PACKAGES:-}}
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
[ -n "$out" ] || out="$dir/out"
mkdir -p "$out"
rm -f "$out"/*.deb
(cd "$build" && "$cpack" -G DEB -B "$out" >/dev/null)
arch=$(dpkg --print-architecture)
major=${version%%.*}
program_deb="$out/quorvel_${version}_$arch.deb"
library_deb="$out/libcutwidth-dp${major}_${version}_$arch.deb"
graph_files_deb="$out/libquorvel-graph-files${major}_${version}_$arch.deb"
picture_deb="$out/libquorvel-picture${major}_${version}_$arch.deb"
dev_deb="$out/libcutwidth-dp-dev_${version}_$arch.deb"
python=${QUORVEL_PYTHON:-}
python_deb="$out/python3-quorvel_${version}_$arch.deb"
if [ -n "$python" ] && [ ! -f "$python_deb" ]; then
  echo "no package $python_deb" >&2
  exit 1
fi
[ -f "$python_deb" ] || python_deb=""
# shellcheck disable=SC2086
set -- "$program_deb" "$library_deb" "$graph_files_deb" "$picture_deb" "$dev_deb" \
  $python_deb
test "$(find "$out" -maxdepth 1 -name '*.deb' | wc -l)" -eq $#
for deb in "$@"; do
  test -f "$deb" || { echo "no package $deb" >&2; exit 1; }
  test "$(dpkg-deb -f "$deb" Version)" = "$version"
  test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
  package=$(dpkg-deb -f "$deb" Package)
  mkdir -p "$dir/$package"
  dpkg-deb -x "$deb" "$dir/$package"
  test -s "$dir/$package/usr/share/doc/$package/copyright"
  gzip -t "$dir/$package/usr/share/doc/$package/changelog.gz"
  # every package's files unpacked into one tree too, as installed
  dpkg-deb -x "$deb" "$dir/root"
done
root="$dir/root"
multiarch=$(find "$root/usr/lib" -mindepth 1 -maxdepth 1 -type d ! -name python3 -printf '%f\n')
if [ -z "$multiarch" ]; then
  echo "no multiarch folder in the packages (a build folder configured before" \
       "libraries went there keeps lib/: delete its CMakeCache.txt)" >&2
  exit 1
fi
libdir="$root/usr/lib/$multiarch"

# quorvel
dpkg-deb -f "$program_deb" Depends | grep -q 'libglpk'
program="$dir/quorvel/usr/bin/Quorvel"
"$program" "$graph" | grep -qx "Z = 0 ;"
"$dir/quorvel/usr/bin/Quorvel-dp" "$graph" | grep -qx "Z = 0 ;"
sh "$here/loads_no_glpk.sh" "$dir/quorvel/usr/bin/Quorvel-draw" \
  "$dir/quorvel/usr/bin/Quorvel-dp"
for file in "$dir"/quorvel/usr/bin/*; do
  if readelf -d "$file" | grep -q 'R[UN]*PATH'; then
    echo "the packaged $file has a run path" >&2
    exit 1
  fi
done
test -s "$dir/quorvel/usr/lib/$multiarch/Halvestrin.o"
test -s "$dir/quorvel/usr/include/quorvel/quorvel.h"
test -s "$dir/quorvel/usr/include/quorvel/quorvel_io.h"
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

# each library's package: the library under its soname, nothing else but
# its docs
dev="$dir/libcutwidth-dp-dev"
for entry in "cutwidth_dp libcutwidth-dp" "quorvel_graph_files libquorvel-graph-files" \
             "quorvel_picture libquorvel-picture"; do
  library=${entry% *} package=${entry#* }$major
  soname=$(readelf -d "$libdir/lib$library.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
  test "$soname" = "lib$library.so.$major"
  test -f "$dir/$package/usr/lib/$multiarch/$soname"
  others=$(cd "$dir/$package" && find . -type f ! -path './usr/share/doc/*' \
           ! -name "lib$library.so.*")
  test -z "$others" || { echo "the package $package holds $others" >&2; exit 1; }
  dpkg-deb -I "$out/${package}_${version}_$arch.deb" shlibs |
    grep -q "^lib$library $major $package"
  # the -dev package: the static library and the link, and exactly this version
  dpkg-deb -f "$dev_deb" Depends | grep -q "$package (= $version)"
  test -s "$dev/usr/lib/$multiarch/lib$library.a"
  test "$(readlink "$dev/usr/lib/$multiarch/lib$library.so")" = "$soname"
done

# libcutwidth-dp-dev
for header in cutwidth_dp.h edge.h error.h export.h graph_files.h picture.h; do
  test -s "$dev/usr/include/quorvel/$header"
done
test -s "$dev/usr/lib/$multiarch/cmake/Quorvel/QuorvelConfig.cmake"
test -s "$dev/usr/lib/$multiarch/cmake/Quorvel/QuorvelConfigVersion.cmake"
for pc in quorvel-cutwidth-dp quorvel-graph-files quorvel-picture; do
  test -s "$libdir/pkgconfig/$pc.pc"
done
if command -v pkg-config >/dev/null 2>&1; then
  # the file finds the tree from its own place
  flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs quorvel-picture)
  # shellcheck disable=SC2086
  "$cxx" -std=c++17 "$user/user.cpp" $flags ${QUORVEL_LINK_FLAGS:-} -o "$dir/user"
  test "$(LD_LIBRARY_PATH="$libdir" "$dir/user" "$user/deps.graphml" "$dir/user.svg")" = \
    "width 4, 7 vertices"
  grep -q '</svg>' "$dir/user.svg"
fi
# python3-quorvel
if [ -n "$python_deb" ]; then
  site="$dir/python3-quorvel/usr/lib/python3/dist-packages"
  test -s "$site/quorvel/__init__.py"
  test -s "$site/quorvel/__init__.pyi"
  ls "$site"/quorvel/_core.*.so >/dev/null
  dpkg-deb -f "$python_deb" Depends | grep -q "python3 (>= 3\.[0-9]*~), python3 (<< 3\."
fi
if [ -n "$python" ]; then
  minor=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  dpkg-deb -f "$python_deb" Depends | grep -q "python3 (>= $minor~)"
  width=$(env -i PATH="$PATH" PYTHONPATH="$site" "$python" -c \
          'import quorvel; print(quorvel.cutwidth([(0, 1), (1, 2), (2, 0), (0, 2)]).width)')
  test "$width" = 1
fi
echo "the Debian packages unpack and run"
