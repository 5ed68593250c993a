#!/usr/bin/env bash
# Times zorarc's extraction and listing against general archivers, the copy
# limit and the file-creation floor, on four workloads, and reports medians,
# ratios and peak resident memory. See bench/README.md.
#
#   bench/run.sh [WORKDIR]
#
# WORKDIR (default $TMPDIR or /tmp; no spaces in its path) receives a
# temporary directory for the build and the workloads, removed at the end.
# Environment: BENCH_WORKLOADS (default "small mixed large tiny");
# BENCH_ROUNDS (default 3) and BENCH_MIN_RUNS (default 5, hyperfine's
# --min-runs per round); BENCH_LOCALE (default C.UTF-8, the locale every
# command runs in).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
workloads=${BENCH_WORKLOADS:-small mixed large tiny}
rounds=${BENCH_ROUNDS:-3}
min_runs=${BENCH_MIN_RUNS:-5}
export LC_ALL=${BENCH_LOCALE:-C.UTF-8}

# ---- What the benchmark needs ------------------------------------------------

missing=()
need() {  # need COMMAND DEBIAN-PACKAGE
  command -v "$1" >/dev/null 2>&1 || missing+=("$2")
}
need hyperfine hyperfine
need jq jq
need /usr/bin/time time
need tar tar
need bsdtar libarchive-tools
need zip zip
need unzip unzip
need cmake cmake
need c++ g++
need diff diffutils
if [ ${#missing[@]} -ne 0 ]; then
  echo "bench: missing tools; install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi

work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/zorarc-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== building zorarc (Release) in $work/build"
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" --target zorarc make_workload create_floor >/dev/null
zorarc=$work/build/zorarc
floor=$work/build/bench/create_floor

describe() {
  case $1 in
    small) echo "20,000 members of 1-4 KiB" ;;
    mixed) echo "500 members from 1 KiB to 1 MiB" ;;
    large) echo "4 members of 64 MiB" ;;
    tiny) echo "65,535 members of 16 bytes" ;;
  esac
}

# ---- Measuring ---------------------------------------------------------------

# peak_rss_kib DIR COMMAND: runs COMMAND once in a freshly emptied DIR under
# GNU time and prints its maximum resident set size in KiB.
peak_rss_kib() {
  local dir=$1 command=$2 report
  rm -rf "$dir" && mkdir "$dir"
  report=$(cd "$dir" && eval "/usr/bin/time -v $command" 2>&1 >/dev/null)
  printf '%s\n' "$report" | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# run_stats NAME JSON...: the median in ms of every run of the command named
# NAME over hyperfine's reports JSON..., and the number of those runs.
run_stats() {
  local name=$1
  shift
  jq -s -r --arg name "$name" '
    [.[].results[] | select(.command == $name) | .times[]] | sort
    | (if length % 2 == 1 then .[(length - 1) / 2] else (.[length / 2 - 1] + .[length / 2]) / 2 end)
      as $median
    | "\($median * 10000 | round / 10) \(length)"' "$@"
}

# Each command's runs are spread over several rounds, each of which runs every
# command in turn, so that a change in the machine's load during the run
# weighs on all of them alike rather than on whichever ran at that time.
# time_rounds TAG HYPERFINE-ARGUMENTS...: writes $w/TAG-<round>.json.
time_rounds() {
  local tag=$1 round
  shift
  for ((round = 1; round <= rounds; round++)); do
    echo "-- round $round of $rounds"
    hyperfine --style basic --min-runs "$min_runs" --export-json "$w/$tag-$round.json" "$@"
  done
}

# add_rows TAG DIR NAMES COMMANDS: fills median[] and rss[] for each command
# (NAMES and COMMANDS name two arrays of the same length; the first command is
# zorarc's, which the ratios compare with) and appends their table rows.
add_rows() {
  local tag=$1 dir=$2 i ms n
  local -n row_names=$3 row_commands=$4
  local -A runs=()
  for i in "${!row_names[@]}"; do
    read -r ms n < <(run_stats "${row_names[$i]}" "$w/$tag"-*.json)
    median[${row_names[$i]}]=$ms
    runs[${row_names[$i]}]=$n
    rss[${row_names[$i]}]=$(peak_rss_kib "$dir" "${row_commands[$i]}")
  done
  for i in "${!row_names[@]}"; do
    ms=${median[${row_names[$i]}]}
    printf '| %s | %s | %s | %s | %s |\n' "${row_names[$i]}" "$ms" "${runs[${row_names[$i]}]}" \
      "$(ratio "${median[${row_names[0]}]}" "$ms")" "${rss[${row_names[$i]}]}" >>"$summary"
  done
}

summary=$work/summary.md
: >"$summary"
failed_targets=0

# check LABEL VALUE LIMIT: records whether VALUE <= LIMIT.
check() {
  local verdict
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then verdict=met; else
    verdict=MISSED
    failed_targets=$((failed_targets + 1))
  fi
  printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$verdict" >>"$work/targets.md"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

: >"$work/targets.md"

for kind in $workloads; do
  w=$work/$kind
  out=$w/out
  mkdir -p "$w"
  echo
  echo "== workload $kind: $(describe "$kind")"
  "$work/build/bench/make_workload" "$kind" "$w"
  tar -cf "$w/W.tar" -C "$w/members" -T "$w/names.txt"
  (cd "$w/members" && zip -0 -q ../W.zip -@ <../names.txt)
  bytes=$(stat -c %s "$w/all.bin")

  # The same command lines serve the timing and the memory runs; each runs
  # in $out, emptied before every run.
  names=(zorarc "tar -xf" "bsdtar -xf" "unzip -q -o" "cp (copy limit)" "create-write-close floor")
  commands=(
    "$zorarc $w/W.arc '*' >/dev/null"
    "tar -xf $w/W.tar"
    "bsdtar -xf $w/W.tar"
    "unzip -q -o $w/W.zip"
    "cp $w/all.bin ."
    "$floor $w/W.arc"
  )
  args=()
  for i in "${!names[@]}"; do
    args+=(--command-name "${names[$i]}" "cd $out && ${commands[$i]}")
  done
  time_rounds extract --warmup 1 --prepare "rm -rf $out && mkdir $out" "${args[@]}"

  list_names=("zorarc (list)" "tar -tf")
  list_commands=("$zorarc $w/W.arc >/dev/null" "tar -tf $w/W.tar >/dev/null")
  # Listing takes milliseconds, too few for hyperfine to subtract a shell's
  # start-up reliably: these run without one (their output goes to /dev/null).
  mkdir -p "$out"
  (cd "$out" && time_rounds list -N --warmup 3 \
    --command-name "${list_names[0]}" "$zorarc $w/W.arc" \
    --command-name "${list_names[1]}" "tar -tf $w/W.tar")

  # The extracted files must be the members, byte for byte.
  rm -rf "$out" && mkdir "$out"
  (cd "$out" && "$zorarc" "$w/W.arc" '*' >/dev/null)
  if ! diff -r -q "$w/members" "$out" >/dev/null; then
    echo "bench: zorarc's output differs from the members in workload $kind" >&2
    exit 1
  fi

  {
    echo
    echo "### $kind: $(describe "$kind"), $bytes bytes"
    echo
    echo "| command | median ms | runs | zorarc ÷ this | peak RSS KiB |"
    echo "| --- | ---: | ---: | ---: | ---: |"
  } >>"$summary"
  declare -A median=() rss=()
  add_rows extract "$out" names commands
  add_rows list "$out" list_names list_commands
  zorarc_ms=${median[zorarc]}
  list_ms=${median[zorarc (list)]}

  case $kind in
    large) check "large: zorarc ÷ cp" "$(ratio "$zorarc_ms" "${median[cp (copy limit)]}")" 1.3 ;;
    mixed) check "mixed: zorarc ÷ tar -xf" "$(ratio "$zorarc_ms" "${median[tar -xf]}")" 0.7 ;;
    small | tiny)
      check "$kind: zorarc ÷ floor" \
        "$(ratio "$zorarc_ms" "${median[create-write-close floor]}")" 1.1
      limit=1.0
      [ "$kind" = tiny ] && limit=0.9
      check "$kind: zorarc ÷ tar -xf" "$(ratio "$zorarc_ms" "${median[tar -xf]}")" "$limit"
      ;;
  esac
  [ "$kind" = tiny ] &&
    check "tiny: zorarc list ÷ tar -tf" "$(ratio "$list_ms" "${median[tar -tf]}")" 0.3
  check "$kind: zorarc extract peak RSS KiB" "${rss[zorarc]}" 8192
  check "$kind: zorarc list peak RSS KiB" "${rss[zorarc (list)]}" 8192
  unset median rss
  rm -rf "$w"
done

echo
echo "== results ($(nproc) cores, $(uname -sr), LC_ALL=$LC_ALL)"
cat "$summary"
echo
echo "### targets"
echo
echo "| target | measured | limit | |"
echo "| --- | ---: | ---: | --- |"
cat "$work/targets.md"
echo
if [ "$failed_targets" -ne 0 ]; then
  echo "$failed_targets target(s) missed"
  exit 1
fi
echo "every target met"
