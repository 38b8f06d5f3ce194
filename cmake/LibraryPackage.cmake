# SPDX-License-Identifier: GPL-3.0-or-later
# The libraries as others build on them, installed: the solver, the graph
# files (over the solver) and the picture (over the graph files), each a
# shared library with its soname (packages "libcutwidth-dp1",
# "libquorvel-graph-files1", "libquorvel-picture1") and a static one; the
# headers, the static libraries, the CMake package and the pkg-config files
# (package "libcutwidth-dp-dev"):
#
#   find_package(Quorvel)   -> Quorvel::cutwidth_dp, Quorvel::graph_files,
#                              Quorvel::picture (shared) and the same with
#                              _static
#   pkg-config --cflags --libs quorvel-cutwidth-dp   (or quorvel-graph-files,
#                              quorvel-picture)
#
# Soname policy: every library's soname is lib....so.MAJOR, the project's
# major version; anything that changes the public headers' types or
# functions incompatibly (a removed or changed declaration, a struct's
# layout) raises it, and a minor version only adds. Only the public API is
# exported (-fvisibility=hidden, QUORVEL_API), so internal changes keep it.
#
# Both files find the prefix from their own place, so a tree installed with
# --prefix or unpacked from the package is right wherever it lands.
include(CMakePackageConfigHelpers)
set(QUORVEL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quorvel")

install(TARGETS cutwidth_dp_shared cutwidth_dp EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS graph_files_shared graph_files_static EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT graph_files_library
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS picture_shared picture_static EXPORT QuorvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT picture_library
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES "${PROJECT_SOURCE_DIR}/include/quorvel/graph_files.h"
              "${PROJECT_SOURCE_DIR}/include/quorvel/picture.h"
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvel COMPONENT development)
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
# the loader's library, which the static graph files need (dlopen)
set(QUORVEL_PC_DL "")
foreach(_library IN LISTS CMAKE_DL_LIBS)
  string(APPEND QUORVEL_PC_DL " -l${_library}")
endforeach()
string(STRIP "${QUORVEL_PC_DL}" QUORVEL_PC_DL)
foreach(_pc quorvel-cutwidth-dp quorvel-graph-files quorvel-picture)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/${_pc}.pc.in"
                 "${PROJECT_BINARY_DIR}/${_pc}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${_pc}.pc"
          DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT development)
endforeach()
