# The product's sources by layer, named once for every build that compiles
# them: the programs (CMakeLists.txt), the fuzz targets (fuzz/) and the
# Windows unit tests (tests/windows/, through the top level).
#
# Three layers, each a static library that links only the one below it, so
# that a call climbing the stack fails to link:
#   platform  what differs between systems, a header per job
#   archive   the format, reading, writing and planning; it prints nothing
#   cli       what the front ends share (the driver's frame, the list file,
#             a member's screen line, path splitting)
# The drivers (cli/*main.cpp) sit on top, one program each, with the
# system's entry.

set(ZORARC_PLATFORM_SHARED_SOURCES
  platform/console.cpp
  platform/cp932.cpp
  platform/cp932_table.cpp
  platform/member_name.cpp
  platform/member_path.cpp
)
set(ZORARC_PLATFORM_LINUX_SOURCES
  platform/linux/console.cpp
  platform/linux/files.cpp
  platform/linux/input_files.cpp
  platform/linux/input_folders.cpp
  platform/linux/kept_files.cpp
  platform/linux/member_files.cpp
  platform/linux/member_names.cpp
  platform/linux/mounting.cpp
  platform/linux/replacement.cpp
  platform/linux/run_encoding.cpp
)
set(ZORARC_PLATFORM_WINDOWS_SOURCES
  platform/windows/console.cpp
  platform/windows/files.cpp
  platform/windows/input_files.cpp
  platform/windows/input_folders.cpp
  platform/windows/kept_files.cpp
  platform/windows/member_files.cpp
  platform/windows/member_names.cpp
  platform/windows/replacement.cpp
)
# The system's entry, main() or wmain(), which calls the program's own
# program_main(): a source of each program, never of the platform library,
# which the layer check links alone.
set(ZORARC_ENTRY_LINUX_SOURCE platform/linux/entry.cpp)
set(ZORARC_ENTRY_WINDOWS_SOURCE platform/windows/entry.cpp)
set(ZORARC_ARCHIVE_SOURCES
  archive/directory.cpp
  archive/entry_check.cpp
  archive/extract.cpp
  archive/held_inputs.cpp
  archive/io_buffer.cpp
  archive/member_folders.cpp
  archive/member_index.cpp
  archive/member_select.cpp
  archive/name_pattern.cpp
  archive/pack.cpp
  archive/pack_inputs.cpp
  archive/pack_names.cpp
  archive/pack_update.cpp
  archive/rules.cpp
)
set(ZORARC_CLI_SOURCES
  cli/catalogues.cpp
  cli/driver.cpp
  cli/languages.cpp
  cli/list_file.cpp
  cli/member_line.cpp
  cli/options.cpp
  cli/pack_command.cpp
  cli/pack_folders.cpp
  cli/split_path.cpp
)
# zorarc-mount's driver and its FUSE side, which only that program links.
set(ZORARC_MOUNT_SOURCES
  cli/mount_main.cpp
  cli/mount_fuse.cpp
)

# zorarc_add_layers(PREFIX ROOT SYSTEM): the libraries PREFIX_platform,
# PREFIX_archive and PREFIX_cli from the sources under ROOT, the platform
# layer with the sources of SYSTEM (LINUX or WINDOWS).
function(zorarc_add_layers prefix root system)
  set(system_sources ${ZORARC_PLATFORM_${system}_SOURCES})
  list(TRANSFORM system_sources PREPEND "${root}/")
  set(platform_sources ${ZORARC_PLATFORM_SHARED_SOURCES})
  set(archive_sources ${ZORARC_ARCHIVE_SOURCES})
  set(cli_sources ${ZORARC_CLI_SOURCES})
  list(TRANSFORM platform_sources PREPEND "${root}/")
  list(TRANSFORM archive_sources PREPEND "${root}/")
  list(TRANSFORM cli_sources PREPEND "${root}/")

  add_library(${prefix}_platform STATIC ${platform_sources} ${system_sources})
  target_include_directories(${prefix}_platform PUBLIC ${root})
  add_library(${prefix}_archive STATIC ${archive_sources})
  target_link_libraries(${prefix}_archive PUBLIC ${prefix}_platform)
  # The catalogues of po/*.po, as C++ tables made at build time.
  set(catalogues ${CMAKE_CURRENT_BINARY_DIR}/${prefix}_catalogues.cpp)
  file(GLOB po_files CONFIGURE_DEPENDS ${root}/po/*.po)
  add_custom_command(OUTPUT ${catalogues}
    COMMAND ${CMAKE_COMMAND} -DPO_DIR=${root}/po -DOUTPUT=${catalogues}
      -P ${root}/cmake/po_catalogues.cmake
    DEPENDS ${po_files} ${root}/cmake/po_catalogues.cmake
    COMMENT "Making the catalogues' tables from po/*.po" VERBATIM)
  add_library(${prefix}_cli STATIC ${cli_sources} ${catalogues})
  target_link_libraries(${prefix}_cli PUBLIC ${prefix}_archive)
  # The release that --version names (cli/driver.cpp): the top-level
  # project's version, empty in a build whose project has none (the fuzz
  # targets', which never print it).
  target_compile_definitions(${prefix}_cli PRIVATE ZORARC_RELEASE="${CMAKE_PROJECT_VERSION}")
endfunction()

# zorarc_check_layers(PREFIX ROOT): programs that link every object of the
# platform layer alone, and of the archive layer over platform, so that a
# call that climbs the stack fails the build even where the objects it
# reaches would otherwise be linked in by a program (GNU ld).
function(zorarc_check_layers prefix root)
  foreach(layer platform archive)
    add_executable(${prefix}_${layer}_alone ${root}/tools/layer_alone.cpp)
    target_link_libraries(${prefix}_${layer}_alone PRIVATE
      -Wl,--whole-archive ${prefix}_${layer} -Wl,--no-whole-archive)
  endforeach()
endfunction()
