#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, checks that the seed corpora
# (fuzz/corpus/<target>) are what make_seeds writes, and runs each target,
# all at once, for a fixed time on a copy of its corpus. Any finding fails
# the leg; its input is kept under <build>/fuzz-findings.
#
#   ZORARC_FUZZ_SECONDS  seconds per target (default 25)
#   ZORARC_FUZZ_FORK     worker processes per target (default: none, one process)
#   ZORARC_FUZZ_TARGETS  the targets to run (default: all eleven)
#   ZORARC_FUZZ_LARGE    1: add make_seeds' large inputs and raise -max_len
#                        to fit them (slower executions, deeper paths)
#   ZORARC_FUZZ_OPTIONS  further libFuzzer options
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=${ZORARC_FUZZ_SECONDS:-25}
fork=${ZORARC_FUZZ_FORK:-0}
large=${ZORARC_FUZZ_LARGE:-0}
read -r -a extra_options <<<"${ZORARC_FUZZ_OPTIONS:-}"
read -r -a targets <<<"${ZORARC_FUZZ_TARGETS:-fuzz_directory fuzz_selection fuzz_split_path fuzz_extract fuzz_pack fuzz_pack_utf8 fuzz_pack_list fuzz_member_index fuzz_rules fuzz_name_pattern fuzz_update}"

ensure_packages cmake clang libclang-rt-14-dev
say "fuzz targets, ${seconds} s each"
cmake -S "$ZORARC_ROOT/fuzz" -B "$ZORARC_BUILD/fuzz" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$ZORARC_BUILD/fuzz" -j "$ZORARC_JOBS" >/dev/null

# The targets write many small files: memory-backed storage where there is some.
scratch_base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
scratch=$(mktemp -d "$scratch_base/zorarc-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings="$ZORARC_BUILD/fuzz-findings"
mkdir -p "$findings"

# Executions in a log: the final statistics of one process, or the last
# status line of a forking run.
count_runs() {
  if grep -q 'stat::number_of_executed_units' "$1"; then
    grep -o 'stat::number_of_executed_units: [0-9]*' "$1" | awk '{ sum += $2 } END { print sum }'
  else
    grep -o '^#[0-9]*' "$1" | tail -n 1 | tr -d '#'
  fi
}

# The seed corpora are make_seeds' output as it stands, so that a seed is
# changed in one place: one the corpus lacks or holds besides, or holds
# with other bytes, fails the leg before any target runs.
"$ZORARC_BUILD/fuzz/make_seeds" "$scratch/seeds"
if ! diff -r "$ZORARC_ROOT/fuzz/corpus" "$scratch/seeds" >"$scratch/seeds.diff"; then
  say "fuzz/corpus is not what make_seeds writes; write it again with: make_seeds fuzz/corpus"
  cat "$scratch/seeds.diff"
  exit 1
fi

[ "$large" = 1 ] && "$ZORARC_BUILD/fuzz/make_seeds" --large "$scratch/large"

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target/tmp"
  cp -r "$ZORARC_ROOT/fuzz/corpus/$target" "$scratch/$target/corpus"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$findings/$target-")
  [ "$fork" -gt 0 ] && options+=(-fork="$fork")
  if [ "$large" = 1 ]; then
    [ -d "$scratch/large/$target" ] && cp "$scratch/large/$target"/* "$scratch/$target/corpus"
    options+=(-max_len=262144)
  fi
  options+=("${extra_options[@]}")
  (cd "$scratch/$target" && TMPDIR="$scratch/$target/tmp" \
    "$ZORARC_BUILD/fuzz/$target" "${options[@]}" corpus >"$scratch/$target/log" 2>&1) &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    say "$target: $(count_runs "$scratch/$target/log") runs, no finding"
  else
    failed+=("$target")
    say "$target FAILED; last lines of its log:"
    tail -n 40 "$scratch/$target/log"
    cp "$scratch/$target/log" "$findings/$target.log"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  say "findings in ${failed[*]}; inputs kept in $findings"
  exit 1
fi
