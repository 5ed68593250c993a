#!/bin/sh
# Remakes the sample archive from the files in samples/members with mkarc.
#   sh samples/make-sample.sh [path/to/mkarc [output.arc]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkarc=${1:-"$here/../build/mkarc"}
out=${2:-"$here/SAMPLE.ARC"}
"$mkarc" "$out" "$here/members/README.TXT" "$here/members/NOTES.TXT" "$here/members/FRUIT.CSV"
