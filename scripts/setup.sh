# Sourced by the other scripts: installs with apt-get whatever a fresh
# Debian machine lacks for the given package set, and finds the JDK.
#   tea_require build|host-test|test|bench|platforms
# host-test is what the tests of a build for this machine need; test adds
# the cross compilers and emulators of the table of platforms.
# It fails, naming them, when packages of the set are still missing after
# apt-get: a half-installed machine would otherwise fail later, and further
# from the cause.
TEA_ROOT=${TEA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
. "$TEA_ROOT/scripts/platforms.sh"

tea_require() {
  local pkgs=(cmake g++ make openjdk-17-jdk-headless binutils)
  case "$1" in
    test)  pkgs+=($(tea_platform_packages compiler emulator musl)) ;&
    host-test)  pkgs+=(googletest libgtest-dev junit5 valgrind clang clang-format-14 libclang-rt-14-dev lld pkg-config
                 debootstrap git "musl-dev:$(dpkg --print-architecture)") ;;
    platforms) pkgs+=($(tea_platform_packages compiler)) ;;
    bench) pkgs+=(libbenchmark-dev libcrypto++-dev libssl-dev pkg-config) ;;
  esac
  local missing
  mapfile -t missing < <(tea_missing_packages "${pkgs[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo="" p
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    # A package of another architecture (musl-dev:arm64) needs that
    # architecture known to dpkg before apt-get update lists its packages.
    local native arch
    native=$(dpkg --print-architecture)
    for p in "${missing[@]}"; do
      arch=${p#*:}
      if [ "$arch" != "$p" ] && [ "$arch" != "$native" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        $sudo dpkg --add-architecture "$arch"
      fi
    done
    $sudo apt-get update -qq || true
    # One package apt cannot install stops the whole command; the rest then
    # go one by one, so that everything installable is installed.
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
         "${missing[@]}" >/dev/null; then
      for p in "${missing[@]}"; do
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$p" >/dev/null || true
      done
    fi
    mapfile -t missing < <(tea_missing_packages "${missing[@]}")
    if [ ${#missing[@]} -gt 0 ]; then
      echo "setup.sh: the $1 packages are incomplete; apt-get did not install: ${missing[*]}" >&2
      return 1
    fi
  fi
  if [ -z "${JAVA_HOME:-}" ]; then
    JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
    export JAVA_HOME
  fi
}

# Those of the given packages that dpkg does not list as installed.
tea_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || echo "$p"
  done
}

# The Debian packages of the table's cross compilers (compiler), of the
# emulators that run their programs (emulator), and of the musl compilers
# and loaders of the tests (musl).
#   tea_platform_packages compiler|emulator|musl...
tea_platform_packages() {
  local what toolchain emulator compiler musl
  for what in "$@"; do
    while read -r toolchain emulator compiler musl; do
      case $what:$emulator in
        compiler:*) [ "$toolchain" = - ] || echo "$compiler" ;;
        emulator:qemu-*) echo qemu-user ;;
        emulator:wine) echo wine wine64 ;;
        musl:*) [ "$musl" = - ] || echo "$musl" ;;
      esac
    done < <(tea_platform_fields toolchain emulator compiler musl)
  done | tr ' ' '\n' | sort -u
}

# The demonstration and test builds use the test key kept with the tests,
# unless the caller names a key of its own.
tea_key_args() {
  if [ -n "${TEA_DEFAULT_KEY_FILE:-}" ]; then
    echo "-DTEA_DEFAULT_KEY_FILE=$TEA_DEFAULT_KEY_FILE"
  else
    echo "-DTEA_DEFAULT_KEY_FILE=$TEA_ROOT/tests/data/test-default-key.txt"
  fi
}

# Run rather than sourced, it installs one set:
#   bash scripts/setup.sh [build|host-test|test|bench|platforms]   (build when none is named)
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  case "${1:-build}" in
    build | host-test | test | bench | platforms) tea_require "${1:-build}" ;;
    *)
      echo "usage: bash scripts/setup.sh [build|host-test|test|bench|platforms]" >&2
      exit 2
      ;;
  esac
  echo "The ${1:-build} packages are installed."
fi
