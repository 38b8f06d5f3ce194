# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged files of a package, before it packs them.
# Compresses every man page as Debian expects; for Debian packages it also
# adds to each the copyright file and the changelog that every package must
# have.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
find_program(GZIP gzip)
if(NOT GZIP)
  message(FATAL_ERROR "packaging needs gzip for the man pages")
endif()

# gzip -9n: the best compression and no time stamp, so that the same
# sources give the same package.
function(compress file)
  execute_process(COMMAND "${GZIP}" -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endfunction()

# Man pages, localized ones included. A page that is a symbolic link to
# another becomes a link to the compressed one.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*")
foreach(file IN LISTS files)
  if(NOT file MATCHES "/share/man/([^/]+/)?man[^/]+/[^/]+$" OR
     file MATCHES "\\.gz$")
    continue()
  endif()
  if(IS_SYMLINK "${file}")
    file(READ_SYMLINK "${file}" target)
    file(REMOVE "${file}")
    file(CREATE_LINK "${target}.gz" "${file}.gz" SYMBOLIC)
  else()
    compress("${file}")
  endif()
endforeach()

if(CPACK_GENERATOR STREQUAL "DEB")
  # Without it CPack would leave the dependencies out without a word.
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DPKG_SHLIBDEPS)
    message(FATAL_ERROR
      "the Debian package needs dpkg-shlibdeps (apt-get install dpkg-dev)")
  endif()
  # One staged tree per component, root/COMPONENT, each its own package;
  # without components the one tree is root.
  set(trees)
  if(CPACK_DEB_COMPONENT_INSTALL)
    foreach(component IN LISTS CPACK_COMPONENTS_ALL)
      string(TOUPPER "${component}" upper)
      list(APPEND trees "${component}=${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
    endforeach()
  else()
    set(trees "=${CPACK_PACKAGE_NAME}")
  endif()
  # A native package's changelog: one entry for this version. The date
  # follows SOURCE_DATE_EPOCH when that is set.
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  foreach(tree IN LISTS trees)
    string(REPLACE "=" ";" tree "${tree}")
    list(GET tree 0 component)
    list(GET tree 1 package)
    if(NOT package)
      message(FATAL_ERROR "no package name for the component ${component}")
    endif()
    set(doc "${root}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
    file(MAKE_DIRECTORY "${doc}")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/debian-copyright" "${doc}/copyright" COPYONLY)
    file(WRITE "${doc}/changelog"
"${package} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Quorvel ${CPACK_PACKAGE_VERSION}, packaged with CPack.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
    compress("${doc}/changelog")
    file(CHMOD "${doc}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(CHMOD "${doc}/copyright" "${doc}/changelog.gz"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
endif()
