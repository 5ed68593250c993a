#!/usr/bin/env bash
# Installs what the tests need that is missing (as root, with apt-get),
# builds, and runs every test leg. Exits non-zero when any leg fails; a leg
# whose tools cannot be had skips itself, and the final line names it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

ZORARC_SKIPPED_LEGS=$(mktemp "${TMPDIR:-/tmp}/zorarc-skipped-XXXXXX")
export ZORARC_SKIPPED_LEGS
trap 'rm -f "$ZORARC_SKIPPED_LEGS"' EXIT

legs=(lint native sanitize memcheck fuzz windows mount package web)
# Each leg's time, told as it ends (a failed one's too) and again before
# the final line: the whole run must stay within CI's 20 minutes.
times=()
for leg in "${legs[@]}"; do
  started=$SECONDS
  status=0
  bash "$here/legs/$leg.sh" || status=$?
  times+=("$leg $((SECONDS - started)) s")
  if [ "$status" -ne 0 ]; then
    echo "== $leg leg FAILED after $((SECONDS - started)) s"
    exit "$status"
  fi
  echo "== $leg leg: $((SECONDS - started)) s"
done
echo "== times: $(printf '%s, ' "${times[@]}")total $SECONDS s"
if [ -s "$ZORARC_SKIPPED_LEGS" ]; then
  skipped=$(paste -s -d ';' "$ZORARC_SKIPPED_LEGS" | sed 's/;/, /g')
  echo "== all test legs passed; skipped: $skipped"
else
  echo "== all test legs passed"
fi
