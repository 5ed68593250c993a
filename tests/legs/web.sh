#!/usr/bin/env bash
# The browser page in a real browser: web/zorarc.html built with Emscripten,
# opened from file:// in headless Chromium driven by Selenium, over archives
# that the test kit writes; the screenshots of each view are kept in
# build-test/web-screenshots/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages cmake g++
skip_unless_packages web emscripten nodejs chromium chromium-driver python3-selenium fonts-noto-cjk unzip

build="$ZORARC_BUILD/web"
shots="$ZORARC_BUILD/web-screenshots"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorarc-web-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

say "web build"
configure "$build" -DBUILD_TESTING=OFF
cmake --build "$build" -j "$ZORARC_JOBS" --target zorarc zorarc-pack zorarc-web >/dev/null
[ -f "$build/web/zorarc.html" ] || { say "web: CMake built no web/zorarc.html"; exit 1; }
say "web: the page is $(stat -c %s "$build/web/zorarc.html") bytes"

g++ -std=c++17 -O1 -Wall -Wextra -Werror -I"$ZORARC_ROOT" "$ZORARC_ROOT/tests/web/web_archives.cpp" \
  -o "$scratch/web_archives"
mkdir -p "$scratch/archives"
"$scratch/web_archives" "$scratch/archives"

say "web: the page's rules under Node.js against the native programs"
node "$ZORARC_ROOT/tests/web/rules_test.js" "$build/web/zorarc-wasm.js" "$build/zorarc" \
  "$build/zorarc-pack" "$ZORARC_ROOT/fuzz/corpus/fuzz_directory" "$ZORARC_ROOT/fuzz/corpus/fuzz_extract"

say "web: the page's zip past 4 GiB, ZIP64's records"
node "$ZORARC_ROOT/tests/web/zip_test.js" "$ZORARC_ROOT/web/zip.js" "$scratch"

say "web: the page in headless Chromium"
rm -rf "$shots"
/usr/bin/python3 "$ZORARC_ROOT/tests/web/page_test.py" "$build/web/zorarc.html" "$scratch/archives" \
  "$build" "$shots"

# Firefox ESR has no driver in Debian 12: its headless screenshot of the page
# at least shows that it draws it (its title and the drop area's words).
if ensure_packages firefox-esr; then
  say "web: the page in headless Firefox"
  mkdir -p "$scratch/firefox"
  HOME="$scratch/firefox" timeout 120 firefox --headless --no-remote --profile "$scratch/firefox" \
    --window-size=1200,700 --screenshot "$shots/firefox.png" "file://$build/web/zorarc.html" \
    >"$scratch/firefox.log" 2>&1 || { cat "$scratch/firefox.log"; say "web: Firefox failed"; exit 1; }
  # A page drawn with its words holds far more detail than an empty one.
  [ "$(stat -c %s "$shots/firefox.png")" -gt 10000 ] || { say "web: Firefox drew an empty page"; exit 1; }
else
  say "web: no check in Firefox (no firefox-esr)"
fi
