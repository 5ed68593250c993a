#!/usr/bin/env bash
# The layers, bottom to top: platform/, archive/, cli/. A file may include the
# headers of its own layer and of those below it, never one above: the
# linker catches a call that climbs, but not inline code in a header. The
# platform layer's private headers rank apart: platform_internal.h is for
# platform/ alone, and a system's own headers (platform/linux/*.h,
# platform/windows/*.h) for that system's sources alone. Prints every
# include that climbs or reaches into another's private headers, and fails
# when there is one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

rank() {
  case $1 in
    platform/*) echo 1 ;;
    archive/*) echo 2 ;;
    cli/*) echo 3 ;;
    *) echo 0 ;;
  esac
}

# The directory whose files alone may include a private header; empty for
# a public one.
private_to() {
  case $1 in
    platform/platform_internal.h) echo platform/ ;;
    platform/*/*) echo "${1%/*}/" ;;
    *) echo "" ;;
  esac
}

climbs=0
while IFS= read -r file; do
  own=$(rank "$file")
  while IFS=: read -r line header; do
    header=${header#*\"}
    header=${header%\"*}
    if [ "$(rank "$header")" -gt "$own" ]; then
      echo "$file:$line: includes $header, a layer above its own"
      climbs=1
    fi
    owner=$(private_to "$header")
    if [ -n "$owner" ] && [ "${file#"$owner"}" = "$file" ]; then
      echo "$file:$line: includes $header, private to $owner"
      climbs=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files 'platform/*' 'archive/*' 'cli/*')
if [ "$climbs" -ne 0 ]; then
  exit 1
fi
echo "== lint: no include climbs a layer or reaches a private header"
