# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build folder makes
# quorvel_VERSION_ARCH.deb of every install() rule in the tree, under /usr.
# Its dependencies come from dpkg-shlibdeps (Debian's dpkg-dev), so it
# depends on the GLPK library package the programs were linked with.
# DebianStaging.cmake finishes the staged files before they are packed.
set(CPACK_PACKAGE_NAME quorvel)
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <maintainers@quorvel.invalid>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"Quorvel reads a directed graph from a file, builds a mixed-integer program
whose optimum is the smallest cutwidth of any linear arrangement of its
vertices, and solves it with GLPK. It prints the optimal width, the
position of every vertex and the edge crossings. The package also holds
its companion programs, which read the same graph files and reports, the
whole program as one relocatable object file, Halvestrin.o, and the
header that declares what it holds.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Linking Halvestrin.o needs GLPK's development files.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libglpk-dev)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianStaging.cmake")
include(CPack)
