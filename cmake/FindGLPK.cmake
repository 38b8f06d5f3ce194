# SPDX-License-Identifier: GPL-3.0-or-later
# Finds the GNU Linear Programming Kit, which ships no CMake or pkg-config
# file of its own.
#
#   GLPK_ROOT          a prefix to search first
#   GLPK_FOUND         whether glpk.h and the library were found
#   GLPK_INCLUDE_DIR   the folder holding glpk.h
#   GLPK_LIBRARY       the library
#   GLPK_VERSION       the version, from glpk.h
#   GLPK::GLPK         the imported target to link
find_path(GLPK_INCLUDE_DIR glpk.h HINTS ${GLPK_ROOT} ENV GLPK_ROOT
          PATH_SUFFIXES include)
find_library(GLPK_LIBRARY NAMES glpk HINTS ${GLPK_ROOT} ENV GLPK_ROOT
             PATH_SUFFIXES lib lib64)

if(GLPK_INCLUDE_DIR AND EXISTS "${GLPK_INCLUDE_DIR}/glpk.h")
  file(STRINGS "${GLPK_INCLUDE_DIR}/glpk.h" _glpk_major
       REGEX "^#define GLP_MAJOR_VERSION +[0-9]+")
  file(STRINGS "${GLPK_INCLUDE_DIR}/glpk.h" _glpk_minor
       REGEX "^#define GLP_MINOR_VERSION +[0-9]+")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" _glpk_major "${_glpk_major}")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" _glpk_minor "${_glpk_minor}")
  set(GLPK_VERSION "${_glpk_major}.${_glpk_minor}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GLPK
  REQUIRED_VARS GLPK_LIBRARY GLPK_INCLUDE_DIR
  VERSION_VAR GLPK_VERSION
  REASON_FAILURE_MESSAGE
    "install Debian's libglpk-dev (apt-get install libglpk-dev) or set GLPK_ROOT")

if(GLPK_FOUND AND NOT TARGET GLPK::GLPK)
  add_library(GLPK::GLPK UNKNOWN IMPORTED)
  set_target_properties(GLPK::GLPK PROPERTIES
    IMPORTED_LOCATION "${GLPK_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${GLPK_INCLUDE_DIR}")
endif()
mark_as_advanced(GLPK_INCLUDE_DIR GLPK_LIBRARY)
