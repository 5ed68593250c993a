#!/usr/bin/env bash
# The release packages, each made by `--target package` in a build of its
# own: the .deb of the native Release build and the zip of the mingw-w64
# cross build. lintian must find no error or warning in the .deb; both must
# hold exactly the expected files, with the expected modes and line ends.
# The .deb is unpacked into a temporary root, never installed, and its
# programs and manual pages are tried there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The programs that the packages ship: zorarc-mount in the .deb alone. Each
# has a manual page (section 1) in the .deb, prints its usage with status 0
# when run without arguments, and names the package's version with
# --version.
programs=(zorarc zorarc-pack)
deb_programs=("${programs[@]}" zorarc-mount)

skip_unless_packages package cmake g++ dpkg-dev file lintian man-db unzip g++-mingw-w64-x86-64 \
  pkg-config libfuse3-dev emscripten nodejs

deb_build="$ZORARC_BUILD/package-deb"
zip_build="$ZORARC_BUILD/package-zip"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorarc-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  say "package: $*"
  exit 1
}

# build_package DIR CMAKE-OPTION...: a fresh package from a Release build.
build_package() {
  local dir=$1
  shift
  configure "$dir" -DBUILD_TESTING=OFF "$@"
  rm -f "$dir"/*.deb "$dir"/*.zip
  cmake --build "$dir" -j "$ZORARC_JOBS" --target package >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed in $dir"; }
}

# expect_listing ACTUAL EXPECTED WHAT: the two sorted listings are the same.
expect_listing() {
  if ! diff <(sort "$1") <(sort "$2") >"$scratch/listing.diff"; then
    cat "$scratch/listing.diff"
    fail "$3 differs from the expected (< found, > expected)"
  fi
}

say "package: the .deb"
build_package "$deb_build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$deb_build/CMakeCache.txt")
deb="$deb_build/zorarc_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") in $deb_build"

lintian --fail-on error,warning --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
  fail "lintian reports errors or warnings"
# libc6 for every program, libfuse's library for zorarc-mount; fuse3
# (fusermount3) recommended only, since it Breaks fuse 2.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\),\ libfuse3-3\ \(\>=\ [0-9.]+\)$ ]] ||
  fail "Depends is not libc6 and libfuse3-3 alone: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = fuse3 ] || fail "Recommends is not fuse3 alone: $recommends"

dpkg-deb -c "$deb" | tee "$scratch/deb.list"
# Modes and owners, from `dpkg-deb -c`: directories 0755, the programs
# 0755, every other file 0644, all root:root.
{
  for program in "${deb_programs[@]}"; do
    echo "-rwxr-xr-x root/root ./usr/bin/$program"
    echo "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz"
  done
  echo "-rw-r--r-- root/root ./usr/share/doc/zorarc/copyright"
  echo "-rw-r--r-- root/root ./usr/share/doc/zorarc/changelog.gz"
  echo "-rw-r--r-- root/root ./usr/share/doc/zorarc/README.md.gz"
  echo "-rw-r--r-- root/root ./usr/share/zorarc/zorarc.html"
  [ -f "$ZORARC_ROOT/packaging/debian/lintian-overrides" ] &&
    echo "-rw-r--r-- root/root ./usr/share/lintian/overrides/zorarc"
} >"$scratch/deb.expected"
awk '$1 !~ /^d/ { print $1, $2, $6 }' "$scratch/deb.list" >"$scratch/deb.files"
expect_listing "$scratch/deb.files" "$scratch/deb.expected" "the .deb's files"
awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' "$scratch/deb.list" >"$scratch/deb.dirs"
[ ! -s "$scratch/deb.dirs" ] || { cat "$scratch/deb.dirs"; fail "directories not 0755 root:root"; }

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
zcat "$root/usr/share/doc/zorarc/README.md.gz" | cmp - "$ZORARC_ROOT/README.md" ||
  fail "README.md.gz is not the README"
for program in "${deb_programs[@]}"; do
  binary="$root/usr/bin/$program"
  file -b "$binary" | grep -q ', stripped' || fail "$program is not stripped"
  if ldd "$binary" | grep -E 'libstdc\+\+|libgcc_s'; then
    fail "$program loads the C++ runtime"
  fi
  (cd "$scratch" && "$binary" >usage.out) || fail "$program without arguments: status $?"
  [ -s "$scratch/usage.out" ] || fail "$program without arguments prints no usage"
  (cd "$scratch" && "$binary" --version >version.out) || fail "$program --version: status $?"
  [ "$(tail -n 1 "$scratch/version.out")" = "$program $version" ] ||
    fail "$program --version does not end in the line '$program $version'"
  MANWIDTH=80 man --warnings=w -l "$root/usr/share/man/man1/$program.1.gz" >/dev/null \
    2>"$scratch/man.err"
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "$program.1.gz gives warnings"; }
done

# run_zorarc DIR EXPECTED-STATUS ARG...: the unpacked zorarc in DIR.
run_zorarc() {
  local dir=$1 expected=$2 status=0
  shift 2
  (cd "$dir" && LC_ALL=C "$root/usr/bin/zorarc" "$@" >stdout) || status=$?
  [ "$status" -eq "$expected" ] || fail "zorarc $* in $dir: status $status, not $expected"
  rm "$dir/stdout"
}

sample="$ZORARC_ROOT/samples/SAMPLE.ARC"
members="$ZORARC_ROOT/samples/members"
mkdir "$scratch/list" "$scratch/all" "$scratch/some" "$scratch/refused"
run_zorarc "$scratch/list" 0 "$sample"
printf '0\tREADME.TXT\n1\tNOTES.TXT\n2\tFRUIT.CSV\n' | cmp - "$scratch/list/SAMPLE.lst" ||
  fail "the list file of the sample differs"
run_zorarc "$scratch/all" 0 "$sample" '*'
diff -r "$members" "$scratch/all" || fail "'*' did not extract the sample's members exactly"
grep -v NOTES "$scratch/list/SAMPLE.lst" >"$scratch/some/SAMPLE.lst"
run_zorarc "$scratch/some" 0 "$sample" SAMPLE.lst
rm "$scratch/some/SAMPLE.lst"
for name in README.TXT FRUIT.CSV; do
  cmp "$members/$name" "$scratch/some/$name" || fail "$name extracted from a list differs"
done
left=("$scratch/some"/*)
[ ${#left[@]} -eq 2 ] || fail "a list of two entries extracted more"
run_zorarc "$scratch/refused" 255 "$members/README.TXT"
left=("$scratch/refused"/*)
[ ! -e "${left[0]}" ] || fail "a refused name left files"

# The unpacked zorarc-mount shows the sample's members, where this machine
# lets it mount (the mount leg says when it does not).
mkdir "$scratch/mnt"
if "$root/usr/bin/zorarc-mount" "$sample" "$scratch/mnt" >/dev/null 2>&1; then
  status=0
  diff -r "$members" "$scratch/mnt" || status=$?
  fusermount3 -u "$scratch/mnt"
  [ "$status" -eq 0 ] || fail "the mounted sample differs from its members"
else
  say "package: no trial of zorarc-mount: this machine does not mount"
fi

cmp "$root/usr/share/zorarc/zorarc.html" "$deb_build/web/zorarc.html" ||
  fail "the .deb's zorarc.html is not the page as built"

say "package: the zip"
build_package "$zip_build" -DCMAKE_TOOLCHAIN_FILE="$ZORARC_ROOT/cmake/mingw-w64-x86_64.cmake"
folder="zorarc-${version}-win64"
zip="$zip_build/$folder.zip"
[ -f "$zip" ] || fail "no $(basename "$zip") in $zip_build"
unzip -l "$zip"
{
  for program in "${programs[@]}"; do
    echo "$folder/$program.exe"
  done
  echo "$folder/README.txt"
  echo "$folder/LICENSE.txt"
  echo "$folder/zorarc.html"
} >"$scratch/zip.expected"
unzip -Z1 "$zip" | grep -v '/$' >"$scratch/zip.files"
expect_listing "$scratch/zip.files" "$scratch/zip.expected" "the zip's files"
unzip -q "$zip" -d "$scratch/zip"
for text in README.txt LICENSE.txt; do
  if grep -q -v $'\r$' "$scratch/zip/$folder/$text"; then
    fail "$text has a line without CR LF"
  fi
done
for program in "${programs[@]}"; do
  [ "$(head -c 2 "$scratch/zip/$folder/$program.exe")" = MZ ] || fail "$program.exe is not a program"
done
say "package: the .deb and the zip are complete"
