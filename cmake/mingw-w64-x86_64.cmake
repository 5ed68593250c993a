# Cross-building zorarc.exe for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The programs are linked statically, so zorarc.exe needs no DLL beside the
# system's own. Tests of this build run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZORARC_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX thread model: with the win32 one, GCC 12's library lacks
# std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${ZORARC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZORARC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZORARC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZORARC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ZORARC_WINE wine)
if(ZORARC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORARC_WINE})
endif()
