#!/usr/bin/env bash
# The house rules that a compiler does not check: no source includes a header
# of a layer above its own, every source is formatted with the root
# .clang-format, and clang-tidy (bugprone, cert, performance) is clean on the
# native sources.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cd "$ZORARC_ROOT"
bash "$ZORARC_ROOT/tests/legs/check-layers.sh"

skip_unless_packages lint clang-format clang-tidy cmake g++ libgtest-dev pkg-config \
  libfuse3-dev
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
say "lint: clang-format on ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# The Windows layer and the clang-only fuzzers build elsewhere; the rest is
# checked against this build's compile commands.
build="$ZORARC_BUILD/lint"
cmake -S "$ZORARC_ROOT" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t units < <(git ls-files '*.cpp' | grep -v -E '^(fuzz/|tests/windows/|tests/wine/|platform/windows/|tests/support/test_files_windows\.cpp$)')
say "lint: clang-tidy on ${#units[@]} files"
printf '%s\n' "${units[@]}" | xargs -P "$ZORARC_JOBS" -n 2 clang-tidy -p "$build" --quiet 2>&1 |
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' |
  grep -v -E '^Suppressed [0-9]+ warnings|^Use -header-filter|^$' >"$build/tidy.log" || true
if grep -q -E 'warning:|error:' "$build/tidy.log"; then
  cat "$build/tidy.log"
  exit 1
fi
say "lint: clean"
