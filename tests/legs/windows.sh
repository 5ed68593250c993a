#!/usr/bin/env bash
# The Windows build: zorarc.exe and zorarc-pack.exe cross-built with
# mingw-w64, its unit tests and the end-to-end tests of both programs run
# under Wine with a Japanese locale, so that Wine's ANSI code page is 932, in
# a throw-away WINEPREFIX started once per run: with standard output a pipe,
# typed into Wine's cmd on a terminal that tmux provides, and run straight
# on such a terminal, in a console of the program's own. The tests of
# the paths the user types and of member names run at code pages 1252 and
# 936 too, each process of the one prefix and server at the page its locale
# (LANG, LC_ALL) gives.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

skip_unless_packages windows cmake g++ libgtest-dev googletest g++-mingw-w64-x86-64 wine wine64 \
  locales tmux pkg-config libfuse3-dev

cross_build="$ZORARC_BUILD/windows"
wine_build="$ZORARC_BUILD/wine"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorarc-wine-XXXXXX")
export LOCPATH="$scratch/locale"
export WINEPREFIX="$scratch/prefix"
export WINEDEBUG=-all
# No Mono or Gecko: the prefix starts in seconds and asks for nothing.
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap stop_wine EXIT

say "windows: Japanese, English and Chinese locales and Wine prefix"
mkdir -p "$WINEPREFIX"
generate_locale "$LOCPATH" ja_JP UTF-8 ja_JP.UTF-8
generate_locale "$LOCPATH" en_US UTF-8 en_US.UTF-8
generate_locale "$LOCPATH" zh_CN UTF-8 zh_CN.UTF-8
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
# The messages follow the locale alone (LANGUAGE would choose first).
unset LANGUAGE
# One server for the whole run, so that each run of the tool starts fast; the
# prefix is made while the cross build compiles.
wineserver -p
wineboot -i >"$scratch/wineboot.log" 2>&1 &
wineboot_pid=$!

say "windows: cross build with mingw-w64"
configure "$cross_build" -DCMAKE_TOOLCHAIN_FILE="$ZORARC_ROOT/cmake/mingw-w64-x86_64.cmake"
cmake --build "$cross_build" -j "$ZORARC_JOBS"
say "windows: end-to-end test build"
configure "$wine_build" -DZORARC_WINDOWS_EXE="$cross_build/zorarc.exe"
cmake --build "$wine_build" -j "$ZORARC_JOBS" --target wine_e2e_test wine_pack_test \
  wine_english_test wine_console_test wine_paths_test wine_folder_pages_test wine_shared_e2e_tests

if ! wait "$wineboot_pid"; then
  cat "$scratch/wineboot.log" >&2
  say "windows: Wine could not start a prefix"
  exit 1
fi
say "windows: unit tests under Wine"
ctest --test-dir "$cross_build" -j "$ZORARC_JOBS" --output-on-failure
say "windows: end-to-end tests under Wine"
ctest --test-dir "$wine_build" -j 2 -R '^wine_' --output-on-failure
