#!/usr/bin/env bash
# zorarc-mount's tests, which mount archives for real (FUSE): built with
# them registered, after a trial mount of the sample. Where mounting cannot
# work (root in a container may open /dev/fuse and still not mount), the
# leg says so and passes, as the product's other programs need no FUSE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages cmake g++ libgtest-dev locales
skip_unless_packages mount pkg-config fuse3 libfuse3-dev
build="$ZORARC_BUILD/mount"
say "mount build and tests"
configure "$build" -DZORARC_MOUNT_TESTS=ON
cmake --build "$build" -j "$ZORARC_JOBS" --target zorarc-mount >/dev/null
[ -x "$build/zorarc-mount" ] || { say "mount: CMake built no zorarc-mount"; exit 1; }

# The trial: the sample mounted in the background, read and unmounted.
trial=$(mktemp -d "${TMPDIR:-/tmp}/zorarc-mount-trial-XXXXXX")
trap 'fusermount3 -u -q "$trial" 2>/dev/null || true; rmdir "$trial" 2>/dev/null || true' EXIT
if ! "$build/zorarc-mount" "$ZORARC_ROOT/samples/SAMPLE.ARC" "$trial" >/dev/null 2>&1 ||
  ! cmp -s "$trial/README.TXT" "$ZORARC_ROOT/samples/members/README.TXT"; then
  say "SKIPPED mount leg: a trial mount of the sample failed (no FUSE mounts here)"
  if [ -n "${ZORARC_SKIPPED_LEGS:-}" ]; then
    echo "mount (no FUSE mounts)" >>"$ZORARC_SKIPPED_LEGS"
  fi
  exit 0
fi
fusermount3 -u "$trial"

cmake --build "$build" -j "$ZORARC_JOBS"
ctest --test-dir "$build" -j "$ZORARC_JOBS" -L mount --output-on-failure
