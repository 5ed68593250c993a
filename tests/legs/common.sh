# Shared by the test legs: sourced, not run.

# The repository's top directory and where the legs build.
ZORARC_ROOT=${ZORARC_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
ZORARC_BUILD=${ZORARC_BUILD:-"$ZORARC_ROOT/build-test"}
ZORARC_JOBS=${ZORARC_JOBS:-$(nproc 2>/dev/null || echo 2)}

say() { printf '== %s\n' "$*"; }

# find_missing PACKAGE...: sets missing_packages to those of the Debian
# packages that are not installed.
missing_packages=()
find_missing() {
  missing_packages=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing_packages+=("$package")
  done
}

# ensure_packages PACKAGE...: installs the Debian packages that are missing,
# when running as root with apt-get. Returns non-zero when some are still
# missing (left in missing_packages), after a line that names them: a leg
# that tests the product stops there (set -e) and fails; a leg whose tools
# are optional skips itself (skip_unless_packages).
ensure_packages() {
  find_missing "$@"
  [ ${#missing_packages[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    say "installing ${missing_packages[*]}"
    if [ -z "${ZORARC_APT_UPDATED:-}" ]; then
      apt-get update -qq >/dev/null 2>&1 || true
      export ZORARC_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing_packages[@]}" >/dev/null 2>&1 || true
    find_missing "$@"
  fi
  if [ ${#missing_packages[@]} -ne 0 ]; then
    say "missing packages: ${missing_packages[*]} (install them with: apt-get install ${missing_packages[*]})"
    return 1
  fi
  return 0
}

# leg_required LEG: whether ZORARC_REQUIRE_LEGS asks for LEG to run: "all",
# or a list of legs separated by commas or spaces. CI sets "all", so that a
# green run means that every leg ran.
leg_required() {
  local required=",${ZORARC_REQUIRE_LEGS:-},"
  required=${required// /,}
  case "$required" in
  *,all,* | *,"$1",*) return 0 ;;
  esac
  return 1
}

# skip_unless_packages LEG PACKAGE...: for a leg whose tools are not needed
# to build and test the product (lint, windows, mount, package). When
# ensure_packages cannot provide every PACKAGE, says that LEG is skipped and
# for want of which, adds "LEG (no PACKAGE...)" to the file that
# ZORARC_SKIPPED_LEGS names (run-all.sh lists them in its final line), and
# ends the leg with status 0; or, when ZORARC_REQUIRE_LEGS requires LEG,
# says so and ends it with status 1.
skip_unless_packages() {
  local leg=$1
  shift
  ensure_packages "$@" && return 0
  if leg_required "$leg"; then
    say "FAILED $leg leg: no ${missing_packages[*]}, and ZORARC_REQUIRE_LEGS=${ZORARC_REQUIRE_LEGS} requires it"
    exit 1
  fi
  say "SKIPPED $leg leg: no ${missing_packages[*]}"
  if [ -n "${ZORARC_SKIPPED_LEGS:-}" ]; then
    echo "$leg (no ${missing_packages[*]})" >>"$ZORARC_SKIPPED_LEGS"
  fi
  exit 0
}

# configure DIR CMAKE-OPTION...: configures the product's build in DIR with
# warnings as errors, as a Release build unless an option says otherwise.
configure() {
  local dir=$1
  shift
  cmake -S "$ZORARC_ROOT" -B "$dir" -DZORARC_WERROR=ON -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

# locale_loads DIR NAME CHARMAP: whether the locale NAME loads from DIR with
# that character map.
locale_loads() {
  [ "$(LOCPATH=$1 LC_ALL=$2 locale charmap 2>/dev/null)" = "$3" ]
}

# generate_locale DIR INPUT CHARMAP NAME: makes the locale NAME in DIR from
# the definition INPUT and the character map CHARMAP (package locales),
# unless it is there already; fails, after saying so, when it does not load.
# localedef warns that SHIFT_JIS is not ASCII-compatible (its 0x5C and 0x7E
# are ¥ and ‾) and exits 1 for that warning alone.
generate_locale() {
  local dir=$1 input=$2 charmap=$3 name=$4
  locale_loads "$dir" "$name" "$charmap" && return 0
  mkdir -p "$dir"
  rm -rf "${dir:?}/$name"
  localedef -i "$input" -f "$charmap" --no-warnings=ascii "$dir/$name" || true
  if ! locale_loads "$dir" "$name" "$charmap"; then
    say "cannot generate the locale $name ($input in $charmap) in $dir"
    return 1
  fi
}

