# Sourced by the other scripts: installs with apt-get whatever a fresh
# Debian machine lacks for the given package set, and finds the JDK.
#   tea_require build|test|bench|platforms
# The cross compilers and emulators come from the table of platforms.
tea_require() {
  local pkgs=(cmake g++ make openjdk-17-jdk-headless binutils)
  case "$1" in
    test)  pkgs+=(googletest libgtest-dev junit5 valgrind clang libclang-rt-14-dev lld pkg-config
                 debootstrap git $(tea_platform_packages compiler emulator musl)) ;;
    platforms) pkgs+=($(tea_platform_packages compiler)) ;;
    bench) pkgs+=(libbenchmark-dev libcrypto++-dev libssl-dev pkg-config) ;;
  esac
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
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
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  if [ -z "${JAVA_HOME:-}" ]; then
    JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
    export JAVA_HOME
  fi
}

# The rows of cmake/platforms.txt, without comments: see its columns there.
tea_platform_rows() {
  grep -v '^#' "$TEA_ROOT/cmake/platforms.txt" | sed '/^[[:space:]]*$/d'
}

# The Debian packages of the table's cross compilers (compiler), of the
# emulators that run their programs (emulator), and of the musl compilers
# and loaders of the tests (musl).
#   tea_platform_packages compiler|emulator|musl...
tea_platform_packages() {
  local what folder system processor toolchain prefix emulator compiler rest
  for what in "$@"; do
    if [ "$what" = musl ]; then
      tea_platform_rows | awk '$17 != "-" {print $17}'
      continue
    fi
    while read -r folder system processor toolchain prefix emulator compiler rest; do
      case $what:$emulator in
        compiler:*) [ "$toolchain" = - ] || echo "$compiler" ;;
        emulator:qemu-*) echo qemu-user ;;
        emulator:wine) echo wine wine64 ;;
      esac
    done < <(tea_platform_rows)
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
#   bash scripts/setup.sh [build|test|bench|platforms]   (build when none is named)
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  case "${1:-build}" in
    build | test | bench | platforms) tea_require "${1:-build}" ;;
    *)
      echo "usage: bash scripts/setup.sh [build|test|bench|platforms]" >&2
      exit 2
      ;;
  esac
  echo "The ${1:-build} packages are installed."
fi
