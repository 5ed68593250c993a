#!/usr/bin/env bash
# Times a 64 MiB member extracted by zorarc.exe typed into Wine's cmd on a
# terminal (tmux), so that every progress line goes through Wine's console:
# from the Enter that starts the command to the end marker that cmd prints
# after it, at each code page.
#
#   bench/wine_console.sh [ZORARC_EXE...]
#
# With no argument, zorarc.exe is cross-built from this tree. With several,
# each is timed in turn and the first is the reference: every later build's
# median must stay within 1.1 times the reference's at each code page, or the
# script exits 1 (so that a change never makes the console slower).
# Environment: BENCH_RUNS (default 3, runs per build and code page),
# BENCH_CODE_PAGES (default "932 65001"), BENCH_MIB (default 64, the
# member's size). Needs what tests/legs/windows.sh installs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${BENCH_RUNS:-3}
code_pages=${BENCH_CODE_PAGES:-932 65001}
mib=${BENCH_MIB:-64}

for tool in wine wineserver tmux localedef x86_64-w64-mingw32-g++-posix cmake; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "bench: $tool is missing; bash tests/legs/windows.sh installs what is needed" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorarc-wine-bench.XXXXXX")
export LOCPATH="$work/locale" WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
socket="$work/tmux"
stop() {
  tmux -S "$socket" kill-server >/dev/null 2>&1 || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

mkdir -p "$LOCPATH" "$WINEPREFIX"
localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
wineserver -p
wineboot -i >"$work/wineboot.log" 2>&1

exes=("$@")
if [ ${#exes[@]} -eq 0 ]; then
  echo "== cross-building zorarc.exe"
  cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$work/build" -j "$(nproc)" --target zorarc >/dev/null
  exes=("$work/build/zorarc.exe")
fi

# One member of random bytes: the count, one 20-byte entry, the data.
size=$((mib << 20))
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
  $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
{
  printf "$(le32 1)BIG.BIN\\0\\0\\0\\0\\0$(le32 "$size")$(le32 24)"
  head -c "$size" /dev/urandom
} >"$work/BIG.ARC"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
t() { tmux -S "$socket" -f /dev/null "$@"; }
type_line() {
  t send-keys -t "$1" -l "$2"
  t send-keys -t "$1" Enter
}
# wait_line SESSION PREFIX: polls the screen until a line starts with PREFIX.
wait_line() {
  local deadline=$((SECONDS + 1800))
  until t capture-pane -p -t "$1" | grep -q -e "^$2"; do
    if [ $SECONDS -gt $deadline ]; then
      echo "bench: no '$2' on the screen of $1" >&2
      t capture-pane -p -t "$1" >&2
      exit 1
    fi
    sleep 0.02
  done
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

marker=0
declare -A medians=()
echo "== $mib MiB member, $runs runs per build and code page; wall-clock ms"
for i in "${!exes[@]}"; do
  exe=${exes[$i]}
  for cp in $code_pages; do
    session="cp$cp"
    t new-session -d -x 120 -y 50 -s "$session" -c "$work" \
      "WINEPATH='$(windows_path "$(dirname "$exe")")' /usr/bin/wine cmd"
    wait_line "$session" 'Z:\\'
    type_line "$session" "chcp $cp"
    type_line "$session" "echo READY"
    wait_line "$session" READY
    times=()
    for ((run = 1; run <= runs; run++)); do
      out="$work/out-$run"
      rm -rf "$out" && mkdir "$out"
      type_line "$session" "cd /d $(windows_path "$out")"
      type_line "$session" "cls"
      marker=$((marker + 1))
      type_line "$session" "echo READY-$marker"
      wait_line "$session" "READY-$marker"
      start=$(now_ms)
      type_line "$session" "$(basename "$exe") $(windows_path "$work/BIG.ARC") *"
      type_line "$session" "echo DONE-$marker"
      wait_line "$session" "DONE-$marker"
      times+=($(($(now_ms) - start)))
      cmp -s "$out/BIG.BIN" <(tail -c "$size" "$work/BIG.ARC") || {
        echo "bench: BIG.BIN differs from the member" >&2
        exit 1
      }
    done
    t kill-session -t "$session"
    medians[$i/$cp]=$(median "${times[@]}")
    printf '%s at %s: median %s ms (runs: %s)\n' "$exe" "$cp" "${medians[$i/$cp]}" "${times[*]}"
  done
done

slower=0
for ((i = 1; i < ${#exes[@]}; i++)); do
  exe=${exes[$i]}
  for cp in $code_pages; do
    ratio=$(awk -v a="${medians[$i/$cp]}" -v b="${medians[0/$cp]}" 'BEGIN { printf "%.3g", a / b }')
    verdict=met
    if ! awk -v r="$ratio" 'BEGIN { exit !(r <= 1.1) }'; then
      verdict=MISSED
      slower=1
    fi
    echo "target at $cp: $exe ÷ ${exes[0]} = $ratio (at most 1.1): $verdict"
  done
done
exit "$slower"
