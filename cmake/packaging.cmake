# The release packages, made by `cmake --build <dir> --target package` from
# whatever the install rules install (programs, manual pages), so that a new
# program comes along with its install() rule alone:
#
#   Linux:   zorarc_<version>_amd64.deb, installed under /usr, with the
#            documents Debian wants (packaging/debian/)
#   Windows: zorarc-<version>-win64.zip from the mingw-w64 cross build, the
#            programs beside README.txt and LICENSE.txt (packaging/windows/)
#
# cmake/package-stage.cmake completes each staged tree before it is packed.
# The ordinary `cmake --install` is left as it is (prefix /usr/local).

set(CPACK_PACKAGE_NAME zorarc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zorarc contributors")
set(ZORARC_MAINTAINER "zorarc contributors <zorarc@example.org>" CACHE STRING
  "The Maintainer of the .deb; packaging/debian/changelog names the same")
set(CPACK_PACKAGE_CONTACT "${ZORARC_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list, extract, pack and mount .arc archives")
set(CPACK_PACKAGE_DESCRIPTION
  "zorarc reads the directory of an .arc archive and writes a list file of its
entries; the entries that the list file names, after editing, are then
extracted into the current directory. Names never escape that directory.
zorarc-pack puts files back into an archive, in the order given or in the
order of such a list file, and zorarc-mount shows an archive as a
read-only folder through FUSE.
The messages are Japanese, printed in Shift_JIS or, in a UTF-8 locale, in
UTF-8; in a locale of another language they are English.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
# Permissions do not follow the packager's umask: the staging script sets
# every file's and directory's mode.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package-stage.cmake")
set(CPACK_ZORARC_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_ZORARC_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_ZORARC_MANDIR "${CMAKE_INSTALL_MANDIR}")
set(CPACK_ZORARC_STRIP "${CMAKE_STRIP}")
# `package_source` would otherwise take the build trees and .git along.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build[^/]*/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
  else()
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win32")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends from the programs' own needs (libc6, and libfuse3-3 for
  # zorarc-mount), by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # zorarc-mount runs fusermount3, but a Depends on fuse3 would remove a
  # user's fuse 2, which fuse3 Breaks: a Recommends leaves that choice.
  if(TARGET zorarc-mount)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fuse3)
  endif()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
