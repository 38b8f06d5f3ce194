# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages: `cpack -G DEB` in the build folder makes, under /usr,
# one package for each install component of the tree:
#   programs     quorvel_VERSION_ARCH.deb: the programs, their man pages,
#                Halvestrin.o and the headers that declare what it holds;
#   library      libcutwidth-dp1_VERSION_ARCH.deb: the solver's shared
#                library, named after its soname as Debian wants;
#   graph_files_library  libquorvel-graph-files1_VERSION_ARCH.deb: the graph
#                files' shared library;
#   picture_library  libquorvel-picture1_VERSION_ARCH.deb: the picture's;
#   development  libcutwidth-dp-dev_VERSION_ARCH.deb: what building on the
#                three takes: their headers, the static libraries, the links
#                to the shared ones, the CMake package and the pkg-config
#                files;
#   python       python3-quorvel_VERSION_ARCH.deb: the Python module, where
#                it is built (python/), for the Python 3 it was built for.
# Their dependencies come from dpkg-shlibdeps (Debian's dpkg-dev), so that
# quorvel depends on the GLPK library package the programs were linked with;
# the -dev package depends on exactly its version of the library.
# DebianStaging.cmake finishes the staged files before they are packed.
set(CPACK_PACKAGE_NAME quorvel)
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <maintainers@quorvel.invalid>")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianStaging.cmake")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library graph_files_library picture_library
    development)
if(QUORVEL_PYTHON_BUILT)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(_library_package "libcutwidth-dp${PROJECT_VERSION_MAJOR}")
set(_graph_files_package "libquorvel-graph-files${PROJECT_VERSION_MAJOR}")
set(_picture_package "libquorvel-picture${PROJECT_VERSION_MAJOR}")

# The first line of each description is its own summary. CPack would put
# the project's summary before each unless it is CPack's stand-in text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME quorvel)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
"${PROJECT_DESCRIPTION}
Quorvel reads a directed graph from a file, builds a mixed-integer program
whose optimum is the smallest cutwidth of any linear arrangement of its
vertices, and solves it with GLPK. It prints the optimal width, the
position of every vertex and the edge crossings. The package also holds
its companion programs, which read the same graph files and reports, the
whole program as one relocatable object file, Halvestrin.o, and the
headers that declare what it holds.")
# Linking Halvestrin.o needs GLPK's development files; including its
# headers, the library's quorvel/edge.h and quorvel/error.h.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "libglpk-dev, libcutwidth-dp-dev")
# Quorvel-dp loads libxml2 only to read GraphML, so dpkg-shlibdeps does not
# see it: libxml2.so.2 is Debian's libxml2.
string(REGEX REPLACE "^libxml2\\.so\\.([0-9]+)$" "libxml2" _xml_package
       "${QUORVEL_LIBXML2_SONAME}")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "${_xml_package}")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME "${_library_package}")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
"smallest directed cutwidth of a graph, exactly: shared library
The solver of Quorvel-dp as a library: it splits a directed graph into its
strongly connected parts and finds an arrangement of the smallest cutwidth
of each, by a table over its vertex sets or by a search, on every core.")
# The shlibs file that lets other packages depend on the library (only
# its package holds a shared object).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs through dpkg's trigger, as Debian wants. CPack still adds
# maintainer scripts that call it too (lintian warns of them); scripts of
# our own in their place would have nothing to do, which it warns of too.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian-library/triggers")

set(CPACK_DEBIAN_GRAPH_FILES_LIBRARY_PACKAGE_NAME "${_graph_files_package}")
set(CPACK_DEBIAN_GRAPH_FILES_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_GRAPH_FILES_LIBRARY_DESCRIPTION
"graph files of Quorvel's cutwidth solvers: shared library
The graph files that Quorvel-dp and Quorvel-draw read and write, as a
library: Quorvel's format, edge lists, CSV, Graphviz DOT, GraphML, GML and
Pajek (GraphML through libxml2, loaded when one is read), gzip-compressed
or not, and the solvers' answers, read back and written as JSON.")
set(CPACK_DEBIAN_GRAPH_FILES_LIBRARY_PACKAGE_RECOMMENDS "${_xml_package}")
# Each library depends on exactly its version of the ones below it, which
# dpkg-shlibdeps finds in the build tree, not yet in any package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    "${PROJECT_BINARY_DIR}/solver" "${PROJECT_BINARY_DIR}/graphfiles")
set(CPACK_DEBIAN_GRAPH_FILES_LIBRARY_PACKAGE_DEPENDS
    "${_library_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_GRAPH_FILES_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian-library/triggers")

set(CPACK_DEBIAN_PICTURE_LIBRARY_PACKAGE_NAME "${_picture_package}")
set(CPACK_DEBIAN_PICTURE_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PICTURE_LIBRARY_DESCRIPTION
"arc diagrams of cutwidth answers: shared library
The picture of Quorvel-draw as a library: an answer of Quorvel or
Quorvel-dp, checked to be an arrangement of the width it states, drawn as
an SVG arc diagram, with the cut profile of a large one.")
set(CPACK_DEBIAN_PICTURE_LIBRARY_PACKAGE_DEPENDS
    "${_graph_files_package} (= ${PROJECT_VERSION}), ${_library_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PICTURE_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/debian-library/triggers")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcutwidth-dp-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
"smallest directed cutwidth of a graph, exactly: development files
The headers of Quorvel's solver, graph files and picture libraries
(quorvel/cutwidth_dp.h, quorvel/graph_files.h, quorvel/picture.h), the
static libraries and the links to the shared ones, the CMake package
(find_package(Quorvel) gives Quorvel::cutwidth_dp, Quorvel::graph_files
and Quorvel::picture) and the pkg-config files quorvel-cutwidth-dp,
quorvel-graph-files and quorvel-picture.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${_library_package} (= ${PROJECT_VERSION}), ${_graph_files_package} (= ${PROJECT_VERSION}), ${_picture_package} (= ${PROJECT_VERSION}), zlib1g-dev, libgraphviz-dev, libbliss-dev")
# (the static graph files link zlib and cgraph, the static solver bliss,
# and the pkg-config files name theirs)
# The module is built for one Python's ABI (its file name says which): it
# depends on that Python, as dh_python3 would have it say.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quorvel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
"smallest directed cutwidth of a graph, exactly: Python 3 module
The module quorvel: the solver of Quorvel-dp for graphs held in networkx or
igraph, or as edges between any hashable values. It finds an order of the
vertices of the smallest cutwidth, with a proven lower bound where a time
limit or Ctrl-C stops it early, and shows the answer as an arc diagram in
Jupyter.")
if(QUORVEL_PYTHON_BUILT)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" _python "${QUORVEL_PYTHON_VERSION}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" _minor "${_python}")
  math(EXPR _next "${_minor} + 1")
  string(REGEX REPLACE "\\.[0-9]+$" ".${_next}" _next "${_python}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${_python}~), python3 (<< ${_next})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS
      "python3-networkx, python3-igraph, python3-distributed, python3-joblib")
endif()
include(CPack)
