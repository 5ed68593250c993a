#!/bin/sh
# Remakes samples/SAMPLE.ARC from the files in samples/members with mkarc.
#   sh samples/make-sample.sh [path/to/mkarc]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkarc=${1:-"$here/../build/mkarc"}
"$mkarc" "$here/SAMPLE.ARC" "$here/members/README.TXT" "$here/members/NOTES.TXT" \
  "$here/members/FRUIT.CSV"
