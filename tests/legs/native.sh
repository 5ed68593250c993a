#!/usr/bin/env bash
# The native build with warnings as errors, and every unit and end-to-end test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages cmake g++ libgtest-dev groff-base locales pkg-config libfuse3-dev
say "native build and tests"
configure "$ZORARC_BUILD/native"
cmake --build "$ZORARC_BUILD/native" -j "$ZORARC_JOBS"
ctest --test-dir "$ZORARC_BUILD/native" -j "$ZORARC_JOBS" --output-on-failure
