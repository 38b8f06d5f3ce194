# SPDX-License-Identifier: GPL-3.0-or-later
# The solver library as others build on it, installed: the shared library
# with its soname (package "libcutwidth-dp1"), and the static library, the
# header, the CMake package and the pkg-config file (package
# "libcutwidth-dp-dev"):
#
#   find_package(Quorvel)   -> Quorvel::cutwidth_dp, Quorvel::cutwidth_dp_static
#   pkg-config --cflags --libs quorvel-cutwidth-dp
#
# Both files find the prefix from their own place, so a tree installed with
# --prefix or unpacked from the package is right wherever it lands.
include(CMakePackageConfigHelpers)
set(QUORVEL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel")

install(TARGETS cutwidth_dp_shared cutwidth_dp EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT QuorvelTargets NAMESPACE Quorvel::
        DESTINATION "${QUORVEL_CMAKE_DIR}" COMPONENT development)

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/QuorvelConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/QuorvelConfig.cmake"
  INSTALL_DESTINATION "${QUORVEL_CMAKE_DIR}")
# Same major version: the soname changes with it.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuorvelConfig.cmake"
              "${PROJECT_BINARY_DIR}/QuorvelConfigVersion.cmake"
        DESTINATION "${QUORVEL_CMAKE_DIR}" COMPONENT development)

if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "the pkg-config file needs LIBDIR and INCLUDEDIR relative to the prefix")
endif()
# ${pcfiledir} is LIBDIR/pkgconfig: the prefix is one folder up for each
# folder of LIBDIR, and one more.
set(QUORVEL_PC_PREFIX "..")
string(REPLACE "/" ";" _libdir_parts "${CMAKE_INSTALL_LIBDIR}")
foreach(_part IN LISTS _libdir_parts)
  string(APPEND QUORVEL_PC_PREFIX "/..")
endforeach()
set(QUORVEL_LIBRARY_SUMMARY "the smallest directed cutwidth of a graph, exactly: Quorvel's solver library")
configure_file("${CMAKE_CURRENT_LIST_DIR}/quorvel-cutwidth-dp.pc.in"
               "${PROJECT_BINARY_DIR}/quorvel-cutwidth-dp.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/quorvel-cutwidth-dp.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT development)
