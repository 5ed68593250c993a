#!/usr/bin/env bash
# Valgrind's memcheck on the native zorarc: list mode and extract mode with
# '*' on each archive of the directory loader's seed corpus (well-formed and
# malformed ones alike), each in a fresh directory. Complements the sanitizer
# leg with a check of the uninstrumented release binary.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages cmake g++ libgtest-dev valgrind
say "memcheck on list and extract runs"
configure "$ZORARC_BUILD/native"
cmake --build "$ZORARC_BUILD/native" -j "$ZORARC_JOBS" --target zorarc >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorarc-memcheck-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ZORARC_MEMCHECK_BINARY="$ZORARC_BUILD/native/zorarc" ZORARC_MEMCHECK_SCRATCH="$scratch"

# check_one SEED: both modes on one archive; a memcheck error is status 99.
check_one() {
  local seed=$1 mode dir status
  for mode in list extract; do
    dir=$(mktemp -d "$ZORARC_MEMCHECK_SCRATCH/run-XXXXXX")
    cp "$seed" "$dir/t.arc"
    set -- t.arc
    [ "$mode" = extract ] && set -- t.arc '*'
    status=0
    (cd "$dir" && valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
      "$ZORARC_MEMCHECK_BINARY" "$@" >/dev/null 2>"$dir/valgrind.log") || status=$?
    if [ "$status" -eq 99 ]; then
      echo "memcheck error: $mode mode on $(basename "$seed")"
      cat "$dir/valgrind.log"
      return 1
    fi
  done
}
export -f check_one

find "$ZORARC_ROOT/fuzz/corpus/fuzz_directory" -type f -print0 |
  xargs -0 -n 1 -P "$ZORARC_JOBS" bash -c 'check_one "$0"'
say "memcheck: no error"
