#!/usr/bin/env bash
# Installs what the tests need that is missing (as root, with apt-get),
# builds, and runs every test leg. Exits non-zero when any leg fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

legs=(lint native sanitize memcheck fuzz windows package)
for leg in "${legs[@]}"; do
  bash "$here/legs/$leg.sh"
done
echo "== all test legs passed"
