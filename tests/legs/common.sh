# Shared by the test legs: sourced, not run.

# The repository's top directory and where the legs build.
ZORARC_ROOT=${ZORARC_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
ZORARC_BUILD=${ZORARC_BUILD:-"$ZORARC_ROOT/build-test"}
ZORARC_JOBS=${ZORARC_JOBS:-$(nproc 2>/dev/null || echo 2)}

say() { printf '== %s\n' "$*"; }

# ensure_packages PACKAGE...: installs the Debian packages that are missing,
# when running as root with apt-get. Returns non-zero when some are still
# missing, after a line that names them: a leg that tests the product stops
# there (set -e) and fails; a leg whose tools are optional skips itself.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    say "installing ${missing[*]}"
    if [ -z "${ZORARC_APT_UPDATED:-}" ]; then
      apt-get update -qq >/dev/null 2>&1 || true
      export ZORARC_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
      >/dev/null 2>&1 || true
  fi
  missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if [ ${#missing[@]} -ne 0 ]; then
    say "missing packages: ${missing[*]} (install them with: apt-get install ${missing[*]})"
    return 1
  fi
  return 0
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

