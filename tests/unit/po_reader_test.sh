#!/bin/sh
# The catalogue reader (cmake/po_catalogues.cmake) reads the same entries
# with or without blank lines between them, as a PO file may have them.
#   po_reader_test.sh CMAKE READER
set -eu
cmake=$1
reader=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/zorarc-po-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/spaced" "$work/packed"
header='msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"'
one='msgctxt "kOne"
msgid "\x82\xa0"
msgstr "one"'
two='msgctxt "kTwo"
msgid "t"
msgstr "two "
"lines"'
fuzzy='#, fuzzy
msgctxt "kFuzzy"
msgid "f"
msgstr "fuzzy"'
last='msgctxt "kLast"
msgid "l"
msgstr "last"'
printf '%s\n\n%s\n\n%s\n\n%s\n\n%s\n' "$header" "$one" "$two" "$fuzzy" "$last" \
  >"$work/spaced/en.po"
printf '%s\n%s\n%s\n%s\n%s\n' "$header" "$one" "$two" "$fuzzy" "$last" >"$work/packed/en.po"
for form in spaced packed; do
  "$cmake" -DPO_DIR="$work/$form" -DOUTPUT="$work/$form.cpp" -P "$reader"
done
cmp "$work/spaced.cpp" "$work/packed.cpp"
for text in kOne kTwo kLast; do
  grep -q "{\"$text\"," "$work/packed.cpp" || { echo "$text is not in the table"; exit 1; }
done
if grep -q kFuzzy "$work/packed.cpp"; then
  echo "a fuzzy entry is in the table"
  exit 1
fi
