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
