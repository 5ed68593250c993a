#!/bin/sh
# Remakes the sample archive from the files in samples/members with
# zorarc-pack, each member named after its file.
#   sh samples/make-sample.sh [path/to/zorarc-pack [output.arc]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
pack=${1:-"$here/../build/zorarc-pack"}
out=${2:-"$here/SAMPLE.ARC"}
case $pack in /*) ;; *) pack=$(pwd)/$pack ;; esac
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
cd "$here/members"
"$pack" "$out" README.TXT NOTES.TXT FRUIT.CSV >/dev/null
