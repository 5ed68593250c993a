#!/usr/bin/env bash
# The house rules that a compiler does not check: no source includes a header
# of a layer above its own, every source is formatted with the root
# .clang-format, clang-tidy (bugprone, cert, performance) is clean on every
# source but the clang-only fuzzers (the native ones through the native
# build's compile commands, the Windows ones through the mingw-w64 cross
# build's), and msgfmt --check passes every catalogue (po/*.po).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cd "$ZORARC_ROOT"
bash "$ZORARC_ROOT/tests/legs/check-layers.sh"

skip_unless_packages lint clang-format clang-tidy cmake g++ libgtest-dev pkg-config \
  libfuse3-dev g++-mingw-w64-x86-64 googletest gettext
mapfile -t catalogues < <(git ls-files 'po/*.po')
say "lint: msgfmt --check on ${#catalogues[@]} catalogues"
for catalogue in "${catalogues[@]}"; do
  msgfmt --check --output-file=/dev/null "$catalogue"
done

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
say "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# tidy LOG BUILD EXTRA-ARGUMENT...: clang-tidy on the sources read from
# standard input, against BUILD's compile commands; its findings, if any, in
# LOG.
tidy() {
  local log=$1 build=$2
  shift 2
  xargs -P "$ZORARC_JOBS" -n 2 clang-tidy -p "$build" --quiet "$@" 2>&1 |
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' |
    grep -v -E '^Suppressed [0-9]+ warnings|^Use -header-filter|^$' >"$log" || true
}

# The native sources, the end-to-end tests of the Windows programs among
# them (their build needs only a path for zorarc.exe); the page's
# WebAssembly (web/) is built by emcc alone.
build="$ZORARC_BUILD/lint"
cmake -S "$ZORARC_ROOT" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DZORARC_WINDOWS_EXE="$build/zorarc.exe" >/dev/null
windows_only='^(platform/windows/|tests/windows/|tests/support/test_files_windows\.cpp$)'
mapfile -t units < <(git ls-files '*.cpp' | grep -v -E "^fuzz/|^web/|$windows_only")
say "lint: clang-tidy on ${#units[@]} native files"
printf '%s\n' "${units[@]}" | tidy "$build/tidy.log" "$build"

# The Windows sources, through the cross build's compile commands. clang
# takes the mingw-w64 target from the compiler's name but does not find
# GCC's C++ library there (its folder is named 12-posix): the cross
# compiler names it.
cross_build="$ZORARC_BUILD/lint-windows"
cmake -S "$ZORARC_ROOT" -B "$cross_build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ZORARC_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
cross_args=(--extra-arg=--target=x86_64-w64-mingw32)
while read -r dir; do
  case "$dir" in
  */c++*) cross_args+=("--extra-arg=-isystem$dir") ;;
  esac
done < <(x86_64-w64-mingw32-g++-posix -xc++ -E -v - </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s/^ //p')
mapfile -t windows_units < <(git ls-files '*.cpp' | grep -E "$windows_only")
say "lint: clang-tidy on ${#windows_units[@]} Windows files"
printf '%s\n' "${windows_units[@]}" | tidy "$cross_build/tidy.log" "$cross_build" "${cross_args[@]}"

if grep -q -E 'warning:|error:' "$build/tidy.log" "$cross_build/tidy.log"; then
  cat "$build/tidy.log" "$cross_build/tidy.log"
  exit 1
fi
say "lint: clean"
