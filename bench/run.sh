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
# extraction this tree's must not be slower than); BENCH_PARTS (default
# all; "mount" times the mounts alone, on the workloads that have them).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
workloads=${BENCH_WORKLOADS:-small mixed large tiny typical}
rounds=${BENCH_ROUNDS:-3}
min_runs=${BENCH_MIN_RUNS:-5}
typical_min_runs=${BENCH_TYPICAL_MIN_RUNS:-100}
baseline=${BENCH_BASELINE:-main}
parts=${BENCH_PARTS:-all}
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

if [ "$parts" = all ]; then
  baseline_commit=$(git -C "$root" rev-parse --verify --quiet "$baseline^{commit}") ||
    fail "BENCH_BASELINE=$baseline is no revision of $root"
fi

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
cmake --build "$work/build" -j 8 \
  --target zorarc zorarc-pack zorarc-mount make_workload create_floor copy_methods \
    random_reads >/dev/null ||
  { echo "bench: cannot build zorarc-mount without libfuse 3 (apt-get install libfuse3-dev)" >&2; exit 1; }
zorarc=$work/build/zorarc
packer=$work/build/zorarc-pack
mounter=$work/build/zorarc-mount
floor=$work/build/bench/create_floor
copier=$work/build/bench/copy_methods
reader=$work/build/bench/random_reads

# The baseline's zorarc, from the revision's files as git holds them.
if [ "$parts" = all ]; then
  echo "== building zorarc of $baseline ($baseline_commit) in $work/baseline"
  mkdir "$work/baseline-source"
  git -C "$root" archive "$baseline_commit" | tar -x -C "$work/baseline-source"
  cmake -S "$work/baseline-source" -B "$work/baseline" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/baseline" -j 8 --target zorarc >/dev/null
  baseline_zorarc=$work/baseline/zorarc
fi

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

# The FUSE mounters that the mount is measured against, where they are
# installed (as root, the bench installs them as the test legs install
# theirs): squashfuse_ll over an image made with mksquashfs's defaults and
# one stored uncompressed (-noI -noD -noF -noX), archivemount over the tar
# and fuse-zip over the stored zip (zip -0), every one at its defaults.
install_peers() {
  local wanted=() package
  for package in squashfs-tools squashfuse archivemount fuse-zip; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      wanted+=("$package")
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "== installing ${wanted[*]}"
    apt-get update -qq >/dev/null 2>&1 || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${wanted[@]}" >/dev/null 2>&1 || true
  fi
}
install_peers

# The mounters measured: a label each, and how it mounts its image of the
# workload's members at a folder (in the background, returning once
# mounted), in the foreground (for its memory), and which image it reads.
peer_labels=(zorarc-mount)
declare -A peer_mount=([zorarc-mount]="$mounter W.arc")
declare -A peer_foreground=([zorarc-mount]="$mounter -f W.arc")
if command -v squashfuse_ll >/dev/null 2>&1 && command -v mksquashfs >/dev/null 2>&1; then
  peer_labels+=("squashfuse_ll" "squashfuse_ll (uncompressed)")
  peer_mount[squashfuse_ll]="squashfuse_ll W.sqfs"
  peer_foreground[squashfuse_ll]="squashfuse_ll -f W.sqfs"
  peer_mount["squashfuse_ll (uncompressed)"]="squashfuse_ll W0.sqfs"
  peer_foreground["squashfuse_ll (uncompressed)"]="squashfuse_ll -f W0.sqfs"
fi
if command -v archivemount >/dev/null 2>&1; then
  peer_labels+=(archivemount)
  peer_mount[archivemount]="archivemount -o readonly W.tar"
  peer_foreground[archivemount]="archivemount -f -o readonly W.tar"
fi
if command -v fuse-zip >/dev/null 2>&1; then
  peer_labels+=(fuse-zip)
  peer_mount[fuse-zip]="fuse-zip -r W.zip"
  peer_foreground[fuse-zip]="fuse-zip -f -r W.zip"
fi
declare -A peer_point=()
for i in "${!peer_labels[@]}"; do
  peer_point[${peer_labels[$i]}]=mnt$i
done

# make_images: the workload's members as every peer's image, beside W.arc.
make_images() {
  if [ -n "${peer_mount[squashfuse_ll]:-}" ]; then
    mksquashfs "$w/members" "$w/W.sqfs" -quiet -no-progress >/dev/null
    mksquashfs "$w/members" "$w/W0.sqfs" -noI -noD -noF -noX -quiet -no-progress >/dev/null
  fi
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

# unmount_peers: unmounts whatever a peer left mounted in $w.
unmount_peers() {
  local label
  for label in "${peer_labels[@]}"; do
    fusermount3 -u -q "$w/${peer_point[$label]}" 2>/dev/null || true
  done
}

# peer_rows TAG ROW TARGET-ROW: one table row per peer of the row ROW timed
# under TAG (the commands are named "ROW: LABEL"), with each one's ratio to
# ours, and sets best_squash[ROW] and best_peer[ROW] to the faster
# squashfuse_ll image's median and the fastest peer's.
declare -A best_squash=() best_peer=() ours=()
peer_rows() {
  local tag=$1 row=$2 label ms n line="| $2 |"
  for label in "${peer_labels[@]}"; do
    read -r ms n < <(run_stats "$row: $label" "$w/$tag"-*.json)
    [ "$ms" = null ] && ms=-
    line+=" $ms |"
    if [ "$label" = zorarc-mount ]; then
      ours[$row]=$ms
    else
      if [ "$ms" != - ] && { [ -z "${best_peer[$row]:-}" ] ||
        awk -v a="$ms" -v b="${best_peer[$row]}" 'BEGIN { exit !(a < b) }'; }; then
        best_peer[$row]=$ms
      fi
      if [[ $label == squashfuse_ll* ]] && [ "$ms" != - ] && { [ -z "${best_squash[$row]:-}" ] ||
        awk -v a="$ms" -v b="${best_squash[$row]}" 'BEGIN { exit !(a < b) }'; }; then
        best_squash[$row]=$ms
      fi
    fi
  done
  line+=" $(ratio "${ours[$row]}" "${best_squash[$row]:-${ours[$row]}}") |"
  line+=" $(ratio "${ours[$row]}" "${best_peer[$row]:-${ours[$row]}}") |"
  printf '%s\n' "$line" >>"$work/mount.md"
}

# fill LABEL TEXT: TEXT with LABEL's words for {mount} (its mount command,
# mounting at its point) and {mnt} (its mount point, under $w).
fill() {
  local mnt=$w/${peer_point[$1]} text=$2
  text=${text//\{mount\}/"(cd $w && ${peer_mount[$1]} $mnt)"}
  printf '%s' "${text//\{mnt\}/$mnt}"
}

# time_peers TAG ROW PREPARE COMMAND [EXTRA-NAME EXTRA-COMMAND EXTRA-PREPARE]:
# the row ROW for every peer, in rounds like the rest, PREPARE and COMMAND
# filled for each (fill); an empty PREPARE mounts every peer once before the
# rounds and keeps it mounted, as does one that begins "keep:", whose rest
# is then run before each run. An extra command (ext4's yardstick) may join
# the group.
time_peers() {
  local tag=$1 row=$2 prepare=$3 command=$4 label round keep=0
  local names=() commands=() prepares=()
  if [ -z "$prepare" ] || [[ $prepare == keep:* ]]; then
    keep=1
    prepare=${prepare#keep:}
  fi
  for label in "${peer_labels[@]}"; do
    names+=("$row: $label")
    commands+=("$(fill "$label" "$command")")
    if [ "$keep" = 0 ]; then
      prepares+=("$(fill "$label" "$prepare")")
    else
      prepares+=("${prepare:-true}")
      eval "$(fill "$label" "fusermount3 -u -q {mnt} 2>/dev/null; {mount}")" ||
        fail "$label cannot mount its image of $kind"
    fi
  done
  if [ $# -ge 6 ]; then
    names+=("$5")
    commands+=("$6")
    prepares+=("${7:-true}")
  fi
  for ((round = 1; round <= rounds; round++)); do
    time_group "$tag" "$round" "$w" prepares names commands
    if [ "$keep" = 0 ]; then unmount_peers; fi
  done
  unmount_peers
  peer_rows "$tag" "$row"
}

# peer_peak_kib LABEL: the peak resident memory of LABEL's foreground
# process after ls -R of its folder. (A read of every file would take
# archivemount an hour.)
peer_peak_kib() {
  local label=$1 mnt=$w/${peer_point[$1]} pid peak
  (cd "$w" && exec ${peer_foreground[$label]} "$mnt") >/dev/null 2>&1 &
  pid=$!
  wait_mounted "$mnt"
  ls -R "$mnt" >/dev/null
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  fusermount3 -u "$mnt"
  wait "$pid" || true
  echo "$peak"
}

# The tiny workload, 65,535 entries: mounting and the first stat of the
# root, each run from no mount (the prepare unmounts what the run before
# left, and is not timed); the same with ls -R and the unmount; ls -R,
# ls -U -R and find of a folder mounted before the rounds; and each
# process's peak memory after ls -R, ours less its peak on an empty archive.
mount_listing() {
  local u="fusermount3 -u -q {mnt} 2>/dev/null; true" label
  local -n peers=peer_labels
  local -A peak=()
  for label in "${peers[@]}"; do mkdir -p "$w/${peer_point[$label]}"; done
  time_peers mount "mount + stat of the root" "$u" "{mount} && stat {mnt} >/dev/null"
  time_peers mount-ls "mount + ls -R + unmount" "$u" \
    "{mount} && ls -R {mnt} >/dev/null && fusermount3 -u {mnt}"
  time_peers listed "ls -R, mounted before" "" "ls -R {mnt} >/dev/null" \
    "ls -R (the members on ext4)" "ls -R $w/members >/dev/null"
  time_peers listed-u "ls -U -R, mounted before" "" "ls -U -R {mnt} >/dev/null"
  time_peers found "find, mounted before" "" "find {mnt} >/dev/null"
  local ms n
  read -r ms n < <(run_stats "ls -R (the members on ext4)" "$w/listed"-*.json)
  printf '| ls -R of the members on ext4 | %s |%s - | - |\n' "$ms" \
    "$(printf ' - |%.0s' "${peers[@]:1}")" >>"$work/mount.md"
  local line="| peak RSS KiB after ls -R |"
  for label in "${peers[@]}"; do
    peak[$label]=$(peer_peak_kib "$label")
    line+=" ${peak[$label]} |"
  done
  printf '%s - | - |\n' "$line" >>"$work/mount.md"
  # The same of an archive of no entries: what the mount is without them.
  cp "$w/W.arc" "$w/W.full.arc"
  printf '\0\0\0\0' >"$w/W.arc"
  empty_peak=$(peer_peak_kib zorarc-mount)
  mv "$w/W.full.arc" "$w/W.arc"
  printf '| zorarc-mount peak RSS KiB, no entries | %s |%s - | - |\n' "$empty_peak" \
    "$(printf ' - |%.0s' "${peers[@]:1}")" >>"$work/mount.md"
  mount_check "1. mount + stat of the root ÷ squashfuse_ll" "mount + stat of the root" squash 1.0
  mount_check "2. mount + ls -R + unmount ÷ squashfuse_ll" "mount + ls -R + unmount" squash 0.9
  local row
  for row in "ls -R, mounted before" "ls -U -R, mounted before" "find, mounted before"; do
    mount_check "3. $row ÷ the best peer" "$row" peer 0.9
  done
  check "4. KiB that 65,535 entries add to the mount's peak RSS" \
    "$((peak[zorarc-mount] - empty_peak))" 256
}

# mount_check LABEL ROW squash|peer LIMIT: the target that ours of ROW is at
# most LIMIT × the faster squashfuse_ll image's, or the best peer's.
mount_check() {
  local against
  if [ "$3" = squash ]; then against=${best_squash[$2]:-}; else against=${best_peer[$2]:-}; fi
  if [ -z "$against" ]; then
    printf '| %s | - | %s | no peer |\n' "$1" "$4" >>"$work/targets.md"
    return 0
  fi
  check "$1" "$(ratio "${ours[$2]}" "$against")" "$4"
}

# The large workload: cat of a 64 MiB member from a fresh mount, the image
# cached (the prepare unmounts and mounts again, untimed; the image is read
# once before), and warm, from a folder mounted before; then 1,000 random
# 4 KiB reads of the warm member. Reported beside ext4's cat of the member.
mount_reading() {
  local label first
  first=$(head -n 1 "$w/names.txt")
  for label in "${peer_labels[@]}"; do mkdir -p "$w/${peer_point[$label]}"; done
  cat "$w"/W.* >/dev/null
  local fresh="fusermount3 -u -q {mnt} 2>/dev/null; {mount}"
  time_peers cold "cold cat of a 64 MiB member" "$fresh" "cat {mnt}/$first >/dev/null"
  time_peers warm "warm cat of a 64 MiB member" "" "cat {mnt}/$first >/dev/null"
  time_peers random "1,000 random 4 KiB reads, warm" "" "$reader {mnt}/$first 1000 4096"
  mount_check "5. cold cat of a 64 MiB member ÷ squashfuse_ll" "cold cat of a 64 MiB member" \
    squash 0.8
}

# The mixed workload: cp -r of the mounted 500-member tree, against cp -r
# of the same files on ext4.
mount_copying() {
  local label
  for label in "${peer_labels[@]}"; do mkdir -p "$w/${peer_point[$label]}"; done
  time_peers copy "cp -r of the 500-member tree" "keep:rm -rf $w/copy" "cp -r {mnt} $w/copy" \
    "cp -r (the members on ext4)" "cp -r $w/members $w/copy" "rm -rf $w/copy"
  local ms n
  read -r ms n < <(run_stats "cp -r (the members on ext4)" "$w/copy"-*.json)
  printf '| cp -r of the members on ext4 | %s |%s - | - |\n' "$ms" \
    "$(printf ' - |%.0s' "${peer_labels[@]:1}")" >>"$work/mount.md"
  check "6. cp -r of the mounted tree ÷ cp -r on ext4" \
    "$(ratio "${ours[cp -r of the 500-member tree]}" "$ms")" 1.1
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
: >"$work/mount.md"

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
  if [ "$parts" = all ]; then verify_archive "$w/W.arc"; fi
  tar -cf "$w/W.tar" -C "$w/members" -T "$w/names.txt"
  (cd "$w/members" && zip -0 -q ../W.zip -@ <../names.txt)
  make_images
  no_shell=0
  runs_floor=$min_runs
  [ "$kind" = tiny ] && mount_listing
  [ "$kind" = large ] && mount_reading
  [ "$kind" = mixed ] && mount_copying
  if [ "$parts" = mount ]; then
    rm -rf "$w"
    continue
  fi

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
  # The listing on standard output against tar's long listing, and the test,
  # which reads every member once, against reading the archive whole.
  list_names+=("zorarc -l" "tar -tvf" "zorarc -t" "cat (read limit)")
  list_commands+=("$zorarc -l $w/W.arc" "tar -tvf $w/W.tar" "$zorarc -t $w/W.arc" "cat $w/W.arc")
  list_prepares+=(true true true true)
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
  # On the large workload, -u of one 1 KiB member in the middle of a 256 MiB
  # archive (W.arc with ONE.BIN after its second member), which rewrites
  # and replaces the whole archive, against the replacing row. ONE.BIN is
  # made after the archive was verified, and U.arc lies outside $pack, which
  # the memory runs empty.
  if [ "$kind" = large ]; then
    head -c 1024 "$w/all.bin" >"$w/members/ONE.BIN"
    awk 'NR == 3 { print "ONE.BIN" } { print }' "$w/names.txt" |
      awk '{ print NR - 1 "\t" $0 }' >"$w/U.lst"
    (cd "$w/members" && "$packer" "$w/U.arc" @"$w/U.lst" >/dev/null) ||
      fail "zorarc-pack failed on U.arc"
    pack_names+=("zorarc-pack -u (1 KiB of 256 MiB)")
    pack_commands+=("$packer -u $w/U.arc ONE.BIN")
    pack_prepares+=(true)
  fi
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

  extract_ms=${median[zorarc]}
  list_ms=${median[zorarc (list)]}
  pack_ms=${median[zorarc-pack]}
  case $kind in
    large)
      check "large: zorarc ÷ cp" "$(ratio "$extract_ms" "${median[cp (copy limit)]}")" 1.3
      check "large: zorarc-pack ÷ cp" \
        "$(ratio "$pack_ms" "${median[cp (copy limit, packing)]}")" 1.1
      check "large: zorarc-pack -u ÷ replacing" \
        "$(ratio "${median[zorarc-pack -u (1 KiB of 256 MiB)]}" \
          "${median[zorarc-pack (replacing W3.arc)]}")" 1.1
      # The timed updates must have left the archive that they started from.
      (cd "$w/members" && "$packer" "$pack/U2.arc" @"$w/U.lst" >/dev/null) &&
        cmp -s "$w/U.arc" "$pack/U2.arc" || fail "zorarc-pack -u left another archive"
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
    check "tiny: zorarc -l ÷ tar -tvf" "$(ratio "${median[zorarc -l]}" "${median[tar -tvf]}")" 0.2
  fi
  # -t reads at no less than 0.9 times the speed of reading the archive.
  if [ "$kind" = large ]; then
    check "large: zorarc -t ÷ cat" "$(ratio "${median[zorarc -t]}" "${median[cat (read limit)]}")" 1.11
  fi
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
echo "== results ($(nproc) cores, $(uname -sr), LC_ALL=$LC_ALL, baseline $baseline ${baseline_commit:-(not built)})"
cat "$summary"
if [ -s "$work/mount.md" ]; then
  echo
  echo "### zorarc-mount and the other FUSE mounters (median ms; peak RSS in KiB)"
  echo
  header="| row |" rule="| --- |"
  for label in "${peer_labels[@]}"; do
    header+=" $label |"
    rule+=" ---: |"
  done
  echo "$header ours ÷ squashfuse_ll | ours ÷ best peer |"
  echo "$rule ---: | ---: |"
  cat "$work/mount.md"
fi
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
