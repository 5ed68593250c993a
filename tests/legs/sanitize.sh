#!/usr/bin/env bash
# Every unit and end-to-end test again, on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. The end-to-end tests run the zorarc of this same
# build; the options below make any finding end a process with a status no
# test expects, so that the test fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages cmake g++ libgtest-dev locales pkg-config libfuse3-dev
say "sanitizer build and tests"
configure "$ZORARC_BUILD/sanitize" -DZORARC_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$ZORARC_BUILD/sanitize" -j "$ZORARC_JOBS"
export ASAN_OPTIONS=exitcode=86:halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=exitcode=87:halt_on_error=1:print_stacktrace=1
ctest --test-dir "$ZORARC_BUILD/sanitize" -j "$ZORARC_JOBS" --output-on-failure
