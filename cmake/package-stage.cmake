# Run by cpack (CPACK_PRE_BUILD_SCRIPTS, see cmake/packaging.cmake) on the
# staged tree, after the install rules have filled it and before it is packed.
# It adds what only a package has, works on whatever programs and manual
# pages were installed, and sets every mode, whatever the packager's umask.

set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(source "${CPACK_ZORARC_SOURCE_DIR}")

# gzip -9n: the best compression and no name or time stamp in the header,
# as Debian wants for manual pages, changelogs and documents.
function(gzip_best file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file} failed: ${status}")
  endif()
endfunction()

# Copies a text with CR LF line ends, for Windows' editors.
function(copy_with_crlf from to)
  file(READ "${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${to}" "${text}")
endfunction()

# Directories and programs 0755, every other file 0644.
function(set_modes root)
  file(GLOB_RECURSE paths LIST_DIRECTORIES true "${root}/*")
  foreach(path IN LISTS paths ITEMS "${root}")
    if(IS_SYMLINK "${path}")
      continue()
    endif()
    if(IS_DIRECTORY "${path}" OR path MATCHES "\\.exe$")
      set(executable TRUE)
    else()
      execute_process(COMMAND test -x "${path}" RESULT_VARIABLE not_executable)
      if(not_executable EQUAL 0)
        set(executable TRUE)
      else()
        set(executable FALSE)
      endif()
    endif()
    if(executable)
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(usr "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")

  # The changelog's latest entry is this version, or the package would lie.
  file(STRINGS "${source}/packaging/debian/changelog" first_line LIMIT_COUNT 1)
  if(NOT first_line MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog does not begin with version "
      "${CPACK_PACKAGE_VERSION}: ${first_line}")
  endif()

  # CPACK_STRIP_FILES has stripped the programs; the compiler's notes go too.
  file(GLOB programs "${usr}/${CPACK_ZORARC_BINDIR}/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_ZORARC_STRIP}" --remove-section=.comment
      --remove-section=.note "${program}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip ${program} failed: ${status}")
    endif()
  endforeach()

  file(GLOB_RECURSE pages "${usr}/${CPACK_ZORARC_MANDIR}/*")
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      gzip_best("${page}")
    endif()
  endforeach()

  file(MAKE_DIRECTORY "${doc}")
  configure_file("${source}/packaging/debian/copyright" "${doc}/copyright" COPYONLY)
  configure_file("${source}/packaging/debian/changelog" "${doc}/changelog" COPYONLY)
  gzip_best("${doc}/changelog")
  configure_file("${source}/README.md" "${doc}/README.md" COPYONLY)
  gzip_best("${doc}/README.md")
  if(EXISTS "${source}/packaging/debian/lintian-overrides")
    set(overrides "${usr}/share/lintian/overrides")
    file(MAKE_DIRECTORY "${overrides}")
    configure_file("${source}/packaging/debian/lintian-overrides"
      "${overrides}/${CPACK_PACKAGE_NAME}" COPYONLY)
  endif()
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # One folder: the programs beside their README and licence, so that the
  # folder is what goes on PATH.
  file(GLOB programs "${stage}/${CPACK_ZORARC_BINDIR}/*")
  foreach(program IN LISTS programs)
    get_filename_component(name "${program}" NAME)
    file(RENAME "${program}" "${stage}/${name}")
  endforeach()
  file(REMOVE_RECURSE "${stage}/${CPACK_ZORARC_BINDIR}")
  copy_with_crlf("${source}/packaging/windows/README.txt" "${stage}/README.txt")
  copy_with_crlf("${source}/LICENSE" "${stage}/LICENSE.txt")
endif()

set_modes("${stage}")
