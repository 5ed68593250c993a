#!/usr/bin/env bash
# Times zorarc's extraction and listing and zorarc-pack's packing against
# general archivers, the copy limit, the file-creation floor and the zorarc
# of a baseline revision, on five workloads, and zorarc-mount's folder
# against tar's listing and the extracted files, and reports medians, ratios
# and peak resident memory. See bench/README.md.
#
#   bench/run.sh [WORKDIR]
#
# WORKDIR (default $TMPDIR or /tmp; no spaces in its path) receives a
# temporary directory for the build and the workloads, removed at the end.
# Environment: BENCH_WORKLOADS (default "small mixed large tiny typical");
# BENCH_ROUNDS (default 3) and BENCH_MIN_RUNS (default 5, hyperfine's
# --min-runs per round); BENCH_TYPICAL_MIN_RUNS (default 100, the same for
# the typical workload, whose commands take milliseconds); BENCH_LOCALE
# (default C.UTF-8, the locale every command runs in); BENCH_BASELINE
# (default main, a git revision of this repository: the zorarc whose
# extraction this tree's must not be slower than).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
workloads=${BENCH_WORKLOADS:-small mixed large tiny typical}
rounds=${BENCH_ROUNDS:-3}
min_runs=${BENCH_MIN_RUNS:-5}
typical_min_runs=${BENCH_TYPICAL_MIN_RUNS:-100}
baseline=${BENCH_BASELINE:-main}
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
need cmp diffutils
need find findutils
need awk mawk
need fusermount3 fuse3
need pkg-config pkg-config
need git git
if [ ${#missing[@]} -ne 0 ]; then
  echo "bench: missing tools; install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi

fail() {
  echo "bench: $*" >&2
  exit 1
}

baseline_commit=$(git -C "$root" rev-parse --verify --quiet "$baseline^{commit}") ||
  fail "BENCH_BASELINE=$baseline is no revision of $root"

work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/zorarc-bench.XXXXXX")
# A folder still mounted would keep its files from being removed.
unmount_all() {
  local point
  for point in "$work"/*/mnt*; do
    [ -d "$point" ] && fusermount3 -u -q "$point" 2>/dev/null
  done
  return 0
}
trap 'unmount_all; rm -rf "$work"' EXIT

echo "== building zorarc, zorarc-pack and zorarc-mount (Release) in $work/build"
cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" \
  --target zorarc zorarc-pack zorarc-mount make_workload create_floor copy_methods >/dev/null ||
  { echo "bench: cannot build zorarc-mount without libfuse 3 (apt-get install libfuse3-dev)" >&2; exit 1; }
zorarc=$work/build/zorarc
packer=$work/build/zorarc-pack
mounter=$work/build/zorarc-mount
floor=$work/build/bench/create_floor
copier=$work/build/bench/copy_methods

# The baseline's zorarc, from the revision's files as git holds them.
echo "== building zorarc of $baseline ($baseline_commit) in $work/baseline"
mkdir "$work/baseline-source"
git -C "$root" archive "$baseline_commit" | tar -x -C "$work/baseline-source"
cmake -S "$work/baseline-source" -B "$work/baseline" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/baseline" -j "$(nproc)" --target zorarc >/dev/null
baseline_zorarc=$work/baseline/zorarc

describe() {
  case $1 in
    small) echo "20,000 members of 1-4 KiB" ;;
    mixed) echo "500 members from 1 KiB to 1 MiB" ;;
    large) echo "4 members of 64 MiB" ;;
    tiny) echo "65,535 members of 16 bytes" ;;
    typical) echo "25 members from 1 KiB to 512 KiB" ;;
  esac
}

# ---- The archive -------------------------------------------------------------

# members_follow_directory FILE: whether FILE holds every member's bytes back
# to back, in entry order, right after the room of the directory.
members_follow_directory() {
  local count
  count=$(wc -l <"$w/names.txt")
  cmp -s -i "$((4 + 20 * count)):0" "$1" "$w/all.bin"
}

# verify_archive ARCHIVE: the archive must be exactly the layout (the count,
# 20 bytes an entry, then the members back to back in entry order), zorarc's
# list of it must be the list it was packed from, and extracting it must give
# the members back byte for byte.
verify_archive() {
  local archive=$1 count data_start
  count=$(wc -l <"$w/names.txt")
  data_start=$((4 + 20 * count))
  [ "$(od -An -tu4 -N4 "$archive" | tr -d ' ')" = "$count" ] ||
    fail "$archive: the count is not $count"
  [ "$(stat -c %s "$archive")" = $((data_start + $(stat -c %s "$w/all.bin"))) ] ||
    fail "$archive: not the directory and the members' bytes alone"
  members_follow_directory "$archive" ||
    fail "$archive: the members' bytes are not back to back in entry order"
  rm -rf "$out" && mkdir "$out"
  (cd "$out" && "$zorarc" "$archive" >/dev/null) || fail "zorarc cannot list $archive"
  cmp -s "$out/$(basename "$archive" .arc).lst" "$w/W.lst" ||
    fail "$archive: zorarc lists other entries than were packed"
  rm -rf "$out" && mkdir "$out"
  (cd "$out" && "$zorarc" "$archive" '*' >/dev/null) || fail "zorarc cannot extract $archive"
  diff -r -q "$w/members" "$out" >/dev/null ||
    fail "$archive: zorarc's output differs from the members"
}

# ---- Measuring ---------------------------------------------------------------

# peak_rss_kib CLEAN-DIR RUN-DIR COMMAND: empties CLEAN-DIR (where the command
# writes), runs COMMAND once in RUN-DIR under GNU time and prints its maximum
# resident set size in KiB.
peak_rss_kib() {
  local clean=$1 dir=$2 command=$3 report
  rm -rf "$clean" && mkdir "$clean"
  report=$(cd "$dir" && eval "/usr/bin/time -v $command" 2>&1 >/dev/null)
  printf '%s\n' "$report" | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# run_stats NAME JSON...: the median in ms (to 0.01 ms, which the commands of
# a few ms need for their ratios) of every run of the command named NAME over
# hyperfine's reports JSON..., and the number of those runs.
run_stats() {
  local name=$1
  shift
  jq -s -r --arg name "$name" '
    [.[].results[] | select(.command == $name) | .times[]] | sort
    | (if length % 2 == 1 then .[(length - 1) / 2] else (.[length / 2 - 1] + .[length / 2]) / 2 end)
      as $median
    | "\($median * 100000 | round / 100) \(length)"' "$@"
}

# time_group TAG ROUND DIR PREPARES NAMES COMMANDS: one round of the commands
# (NAMES and COMMANDS name two arrays of the same length), each run in DIR
# after its command in PREPARES (an array of none, one for all, or one for
# each); writes $w/TAG-ROUND.json. hyperfine runs every run of one command
# before the next, so a group's runs are spread over several rounds, each of
# which times every group in turn: a change in the machine's load during the
# run then weighs on all commands alike rather than on whichever ran at that
# time.
#
# Commands that take milliseconds run without a shell (hyperfine -N), whose
# start-up hyperfine cannot subtract reliably at that scale: hyperfine runs
# in DIR, each prepare is a single command, and the output goes to hyperfine,
# which discards it. The others run in a shell as "cd DIR && COMMAND".
time_group() {
  local tag=$1 round=$2 dir=$3 i
  local -n group_prepares=$4 group_names=$5 group_commands=$6
  local options=(--style basic --export-json "$w/$tag-$round.json")
  for i in "${!group_prepares[@]}"; do
    options+=(--prepare "${group_prepares[$i]}")
  done
  local args=()
  echo "-- $tag, round $round of $rounds"
  if [ "$no_shell" = 1 ] || [ "$tag" = list ]; then
    for i in "${!group_names[@]}"; do
      args+=(--command-name "${group_names[$i]}" "${group_commands[$i]}")
    done
    (cd "$dir" && hyperfine -N --warmup 3 --min-runs "$runs_floor" "${options[@]}" "${args[@]}")
  else
    for i in "${!group_names[@]}"; do
      args+=(--command-name "${group_names[$i]}" "cd $dir && ${group_commands[$i]}")
    done
    hyperfine --warmup 1 --min-runs "$runs_floor" "${options[@]}" "${args[@]}"
  fi
}

# add_rows TAG CLEAN-DIR RUN-DIR NAMES COMMANDS: fills median[] and rss[] for
# each command (the first is ours, which the ratios compare with) and appends
# their table rows.
add_rows() {
  local tag=$1 clean=$2 dir=$3 i ms n
  local -n row_names=$4 row_commands=$5
  local -A runs=()
  for i in "${!row_names[@]}"; do
    read -r ms n < <(run_stats "${row_names[$i]}" "$w/$tag"-*.json)
    median[${row_names[$i]}]=$ms
    runs[${row_names[$i]}]=$n
    rss[${row_names[$i]}]=$(peak_rss_kib "$clean" "$dir" "${row_commands[$i]}")
  done
  for i in "${!row_names[@]}"; do
    ms=${median[${row_names[$i]}]}
    printf '| %s | %s | %s | %s | %s |\n' "${row_names[$i]}" "$ms" "${runs[${row_names[$i]}]}" \
      "$(ratio "${median[${row_names[0]}]}" "$ms")" "${rss[${row_names[$i]}]}" >>"$summary"
  done
}

# ---- zorarc-mount ----------------------------------------------------------

# mount_rows TAG NAMES: appends the table rows of the commands NAMES (an
# array) timed under TAG, filling median[]; the first is ours.
mount_rows() {
  local tag=$1 i ms n
  local -n mount_row_names=$2
  for i in "${!mount_row_names[@]}"; do
    read -r ms n < <(run_stats "${mount_row_names[$i]}" "$w/$tag"-*.json)
    median[${mount_row_names[$i]}]=$ms
    printf '| %s | %s | %s | %s | %s |\n' "${mount_row_names[$i]}" "$ms" "$n" \
      "$(ratio "${median[${mount_row_names[0]}]}" "$ms")" - >>"$summary"
  done
}

# wait_mounted DIR: waits until DIR is a FUSE mount, 10 seconds at most.
wait_mounted() {
  local tries=0
  until stat -f -c %T "$1" 2>/dev/null | grep -q fuse; do
    tries=$((tries + 1))
    [ "$tries" -lt 1000 ] || fail "no mount at $1"
    sleep 0.01
  done
}

# The tiny workload: mounting its 65,535 entries and listing them all with
# ls -R, each run from no mount (the prepare unmounts the run before, and is
# not timed), against tar's listing of the same members; beside them, the
# same with the unmount timed too, ls -R alone of a folder mounted before
# the rounds (what the listing costs without the mount: no mount can list
# faster), the same unsorted (ls -U: what ls's sorting adds) and ls -R of
# the members on ext4. Then the resident memory of the mounting process, at
# its peak after ls -R and a read of every file.
mount_listing() {
  local mnt=$w/mnt listed=$w/mnt-listed pid
  mkdir -p "$mnt" "$listed"
  "$mounter" "$w/W.arc" "$listed" || fail "zorarc-mount cannot mount $w/W.arc"
  local unmount="fusermount3 -u -q $mnt 2>/dev/null || true"
  local prepares=("$unmount" "$unmount" true true true true)
  local mount_names=(
    "zorarc-mount, ls -R"
    "zorarc-mount, ls -R, unmount"
    "ls -R (mounted before)"
    "ls -U -R (mounted before, unsorted)"
    "ls -R (the members on ext4)"
    "tar -tf (the same members)"
  )
  local mount_commands=(
    "$mounter $w/W.arc $mnt && ls -R $mnt >/dev/null"
    "$mounter $w/W.arc $mnt && ls -R $mnt >/dev/null && fusermount3 -u $mnt"
    "ls -R $listed >/dev/null"
    "ls -U -R $listed >/dev/null"
    "ls -R $w/members >/dev/null"
    "tar -tf $w/W.tar >/dev/null"
  )
  for ((round = 1; round <= rounds; round++)); do
    time_group mount "$round" "$w" prepares mount_names mount_commands
    fusermount3 -u -q "$mnt" 2>/dev/null || true
  done
  fusermount3 -u "$listed"
  mount_rows mount mount_names
  "$mounter" -f "$w/W.arc" "$mnt" &
  pid=$!
  wait_mounted "$mnt"
  ls -R "$mnt" >/dev/null
  (cd "$mnt" && find . -type f -print0 | xargs -0 cat >/dev/null)
  mount_rss=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  fusermount3 -u "$mnt"
  wait "$pid" || fail "zorarc-mount -f ended with status $?"
  printf '| zorarc-mount (peak, after ls -R and every file read) | - | - | - | %s |\n' \
    "$mount_rss" >>"$summary"
}

# The large workload: cat of a mounted 64 MiB member against cat of the
# same member extracted, both warm: each is read once (cmp) before the
# rounds and again by the warm-up run, and the mount keeps its pages. The
# extracted file is timed as zorarc wrote it (the target's yardstick), and
# a second extraction dropped from the page cache and read back once, as
# the mount's pages are filled; beside them, the same bytes written to ext4
# 4 KiB at a time, which the page cache then holds in 4 KiB pages, as it
# holds every FUSE file's on this kernel.
mount_reading() {
  local mnt=$w/mnt one=$w/one again=$w/again first
  first=$(head -n 1 "$w/names.txt")
  mkdir -p "$mnt" "$one" "$again"
  printf '0\t%s\n' "$first" >"$w/first.lst"
  (cd "$one" && "$zorarc" "$w/W.arc" ../first.lst >/dev/null) || fail "zorarc cannot extract $first"
  (cd "$again" && "$zorarc" "$w/W.arc" ../first.lst >/dev/null) || fail "zorarc cannot extract $first"
  # Written back first, so that no flush runs during the timing.
  sync "$one/$first" "$again/$first"
  dd if="$again/$first" iflag=nocache count=0 status=none
  dd if="$one/$first" of="$one/pages.bin" bs=4k status=none
  sync "$one/pages.bin"
  "$mounter" "$w/W.arc" "$mnt" || fail "zorarc-mount cannot mount $w/W.arc"
  cmp -s "$mnt/$first" "$one/$first" || fail "the mounted $first differs from its extraction"
  cmp -s "$again/$first" "$one/$first" || fail "the second extraction of $first differs"
  local prepares=()
  local read_names=(
    "cat, mounted member"
    "cat, extracted file"
    "cat, extracted file (dropped, read again)"
    "cat, written 4 KiB at a time"
  )
  local read_commands=(
    "cat $mnt/$first >/dev/null"
    "cat $one/$first >/dev/null"
    "cat $again/$first >/dev/null"
    "cat $one/pages.bin >/dev/null"
  )
  for ((round = 1; round <= rounds; round++)); do
    time_group mount-read "$round" "$w" prepares read_names read_commands
  done
  fusermount3 -u "$mnt"
  mount_rows mount-read read_names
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
  out=$w/out   # extraction and listing write here
  pack=$w/pack # packing writes here, reading the members in $w/members
  mkdir -p "$w" "$pack"
  echo
  echo "== workload $kind: $(describe "$kind")"
  "$work/build/bench/make_workload" "$kind" "$w"
  bytes=$(stat -c %s "$w/all.bin")

  # The archive is zorarc-pack's, from a list in zorarc's own format (number,
  # TAB, name): 65,535 names would not fit on a command line.
  awk '{ print NR - 1 "\t" $0 }' "$w/names.txt" >"$w/W.lst"
  (cd "$w/members" && "$packer" ../W.arc @../W.lst >/dev/null) || fail "zorarc-pack failed on $kind"
  verify_archive "$w/W.arc"
  tar -cf "$w/W.tar" -C "$w/members" -T "$w/names.txt"
  (cd "$w/members" && zip -0 -q ../W.zip -@ <../names.txt)

  no_shell=0
  runs_floor=$min_runs
  extract_prepares=("rm -rf $out && mkdir $out")
  if [ "$kind" = typical ]; then
    no_shell=1
    runs_floor=$typical_min_runs
    # hyperfine runs in $out: the directory must stay, only emptied.
    extract_prepares=("find $out -mindepth 1 -delete")
  fi
  mkdir -p "$out"

  # The same command lines serve the timing and the memory runs.
  names=(zorarc "zorarc (baseline)" "tar -xf" "bsdtar -xf" "unzip -q -o" "cp (copy limit)"
    "create-write-close floor")
  commands=(
    "$zorarc $w/W.arc '*'"
    "$baseline_zorarc $w/W.arc '*'"
    "tar -xf $w/W.tar"
    "bsdtar -xf $w/W.tar"
    "unzip -q -o $w/W.zip"
    "cp $w/all.bin ."
    "$floor $w/W.arc"
  )
  # zorarc's list mode replaces the W.lst of its previous run; the second
  # row, which no target uses, shows the same run with no W.lst before it
  # (see "Why the figures are what they are" in bench/README.md).
  list_names=("zorarc (list)" "zorarc (list, no W.lst before)" "tar -tf")
  list_commands=("$zorarc $w/W.arc" "$zorarc $w/W.arc" "tar -tf $w/W.tar")
  list_prepares=(true "rm -f $out/W.lst" true)
  # The second row, which no target uses, replaces the archive of its
  # previous run, and so flushes it to the disk before the rename.
  pack_names=(zorarc-pack "zorarc-pack (replacing W3.arc)" "tar -cf" "cp (copy limit, packing)")
  pack_commands=(
    "$packer $pack/W2.arc @$w/W.lst"
    "$packer $pack/W3.arc @$w/W.lst"
    "tar -cf $pack/W2.tar -T $w/names.txt"
    "cp $w/all.bin $pack/all.bin"
  )
  # The other packing runs write their file anew, as into an empty directory.
  pack_prepares=("rm -f $pack/W2.arc" true "rm -f $pack/W2.tar" "rm -f $pack/all.bin")
  # Where members are large, the packer's copy through its buffer against
  # the kernel's copies, each writing the archive's layout (no target).
  if [ "$kind" = large ] || [ "$kind" = mixed ]; then
    for method in buffer copy_file_range sendfile; do
      (cd "$w/members" && "$copier" "$method" "$pack/C.arc" "$w/names.txt") &&
        members_follow_directory "$pack/C.arc" || fail "copy_methods $method failed on $kind"
      pack_names+=("copy: $method")
      pack_commands+=("$copier $method $pack/C.arc $w/names.txt")
      pack_prepares+=("rm -f $pack/C.arc")
    done
    rm -f "$pack/C.arc"
  fi
  for ((round = 1; round <= rounds; round++)); do
    time_group extract "$round" "$out" extract_prepares names commands
    time_group list "$round" "$out" list_prepares list_names list_commands
    time_group pack "$round" "$w/members" pack_prepares pack_names pack_commands
  done

  {
    echo
    echo "### $kind: $(describe "$kind"), $bytes bytes"
    echo
    echo "| command | median ms | runs | ours ÷ this | peak RSS KiB |"
    echo "| --- | ---: | ---: | ---: | ---: |"
  } >>"$summary"
  declare -A median=() rss=()
  add_rows extract "$out" "$out" names commands
  add_rows list "$out" "$out" list_names list_commands
  add_rows pack "$pack" "$w/members" pack_names pack_commands
  # The timed packing must have written the archive that the timing started
  # from.
  rm -rf "$pack" && mkdir "$pack"
  (cd "$w/members" && eval "${pack_commands[0]}" >/dev/null)
  cmp -s "$pack/W2.arc" "$w/W.arc" || fail "zorarc-pack wrote another archive for $kind"

  [ "$kind" = tiny ] && mount_listing
  [ "$kind" = large ] && mount_reading

  extract_ms=${median[zorarc]}
  list_ms=${median[zorarc (list)]}
  pack_ms=${median[zorarc-pack]}
  case $kind in
    large)
      check "large: zorarc ÷ cp" "$(ratio "$extract_ms" "${median[cp (copy limit)]}")" 1.3
      check "large: zorarc-pack ÷ cp" \
        "$(ratio "$pack_ms" "${median[cp (copy limit, packing)]}")" 1.1
      ;;
    mixed) check "mixed: zorarc ÷ tar -xf" "$(ratio "$extract_ms" "${median[tar -xf]}")" 0.7 ;;
    small | tiny)
      check "$kind: zorarc ÷ floor" \
        "$(ratio "$extract_ms" "${median[create-write-close floor]}")" 1.1
      limit=1.0
      [ "$kind" = tiny ] && limit=0.9
      check "$kind: zorarc ÷ tar -xf" "$(ratio "$extract_ms" "${median[tar -xf]}")" "$limit"
      check "$kind: zorarc-pack ÷ tar -cf" "$(ratio "$pack_ms" "${median[tar -cf]}")" 1.0
      ;;
    typical)
      check "typical: zorarc ÷ tar -xf" "$(ratio "$extract_ms" "${median[tar -xf]}")" 0.8
      check "typical: zorarc list ÷ tar -tf" "$(ratio "$list_ms" "${median[tar -tf]}")" 0.8
      check "typical: zorarc-pack ÷ tar -cf" "$(ratio "$pack_ms" "${median[tar -cf]}")" 0.8
      ;;
  esac
  if [ "$kind" = tiny ]; then
    check "tiny: zorarc list ÷ tar -tf" "$(ratio "$list_ms" "${median[tar -tf]}")" 0.3
    check "tiny: zorarc-mount, ls -R ÷ tar -tf" \
      "$(ratio "${median[zorarc-mount, ls -R]}" "${median[tar -tf (the same members)]}")" 0.5
    check "tiny: zorarc-mount peak RSS KiB (65,535 entries)" "$mount_rss" 16384
  fi
  # Throughput at least 0.7 × the extracted file's: time at most 1 / 0.7.
  [ "$kind" = large ] &&
    check "large: cat mounted ÷ cat extracted (time)" \
      "$(ratio "${median[cat, mounted member]}" "${median[cat, extracted file]}")" 1.428
  # No slower than the baseline, with the allowance of bench/wine_console.sh:
  # two builds of the same extraction have measured 0.84 to 1.05 here.
  check "$kind: zorarc ÷ zorarc (baseline)" \
    "$(ratio "$extract_ms" "${median[zorarc (baseline)]}")" 1.1
  check "$kind: zorarc extract peak RSS KiB" "${rss[zorarc]}" 8192
  check "$kind: zorarc list peak RSS KiB" "${rss[zorarc (list)]}" 8192
  check "$kind: zorarc-pack peak RSS KiB" "${rss[zorarc-pack]}" 8192
  unset median rss
  rm -rf "$w"
done

echo
echo "== results ($(nproc) cores, $(uname -sr), LC_ALL=$LC_ALL, baseline $baseline $baseline_commit)"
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
