# Sourced by the other scripts: installs with apt-get whatever a fresh
# Debian machine lacks for the given package set, and finds the JDK.
#   tea_require build|host-test|bench
#   tea_require test|platforms [PLATFORM...]
# host-test is what the tests of a build for this machine need; test adds
# the cross compiler, emulator and musl compiler of each named row of the
# table of platforms (every row when none is named), platforms the cross
# compilers and the emulators alone, since a cross build calls the library
# it links under its row's emulator: a cross build of one row installs that
# row's tools only.
# It fails, naming them, when packages of the set are still missing after
# apt-get: a half-installed machine would otherwise fail later, and further
# from the cause. It fails too when the table cannot be read: a set without
# its platforms' packages is no set. Without dpkg, or without apt-get when
# a package is missing, it stops before anything is built, saying that the
# scripts need Debian or Ubuntu and naming the packages.
TEA_ROOT=${TEA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# The packages of every set; tea_require adds each set's own.
tea_build_packages=(cmake g++ make openjdk-17-jdk-headless binutils)
# What a machine without Debian's package tools is told, after the reason.
tea_needs_debian() {
  {
    echo "${0##*/}: $1"
    echo "The project's scripts find and install the Debian packages they use with dpkg and apt-get:"
    echo "run them on Debian or Ubuntu, a machine or a container (such as the image debian:bookworm)."
    echo "The library alone builds with the packages ${tea_build_packages[*]};"
    echo "tea_require in scripts/setup.sh names the further packages of the tests and the benchmarks."
  } >&2
}
# Without dpkg (a Mac) nothing below can even tell what is installed: the
# scripts that source this file stop here, before they build anything. This
# comes first, as macOS's own bash cannot read the rest of the file.
for tea_tool in dpkg dpkg-query; do
  if ! command -v "$tea_tool" >/dev/null 2>&1; then
    tea_needs_debian "this machine has no $tea_tool."
    exit 1
  fi
done
unset tea_tool
. "$TEA_ROOT/scripts/platforms.sh"
. "$TEA_ROOT/scripts/progress.sh"

tea_require() {
  local set=$1 rows
  shift
  local pkgs=("${tea_build_packages[@]}")
  case "$set" in
    test)
      rows=$(tea_platform_packages "compiler emulator musl" "$@") || return
      pkgs+=($rows)
      ;&
    # Tomcat 10's files without its system service (the tomcat10 package
    # needs systemd): the jar test's part tomcat runs a Tomcat of its own.
    host-test)  pkgs+=(googletest libgtest-dev junit5 valgrind clang clang-format-14 libclang-rt-14-dev lld pkg-config
                 debootstrap git ninja-build "musl-dev:$(dpkg --print-architecture)" tomcat10-common tomcat10-admin curl) ;;
    platforms)
      rows=$(tea_platform_packages "compiler emulator" "$@") || return
      pkgs+=($rows)
      ;;
    bench) pkgs+=(libbenchmark-dev libcrypto++-dev libssl-dev pkg-config python3-matplotlib) ;;
  esac
  local missing
  mapfile -t missing < <(tea_missing_packages "${pkgs[@]}")
  if [ ${#missing[@]} -gt 0 ]; then
    if ! command -v apt-get >/dev/null 2>&1; then
      tea_needs_debian "the $set packages ${missing[*]} are not installed, and this machine has no apt-get to install them."
      return 1
    fi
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
    local log
    log=$(mktemp)
    tea_progress "apt-get update" "$log" $sudo apt-get update || true
    # The fresh lists may know a package NAME? that the old ones did not.
    mapfile -t missing < <(tea_missing_packages "${pkgs[@]}")
    # One package apt cannot install stops the whole command; the rest then
    # go one by one, so that everything installable is installed.
    if ! tea_progress "apt-get install (${#missing[@]} packages)" "$log" \
         $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; then
      for p in "${missing[@]}"; do
        tea_progress "apt-get install $p" "$log" \
          $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$p" || true
      done
    fi
    rm -f "$log"
    mapfile -t missing < <(tea_missing_packages "${missing[@]}")
    if [ ${#missing[@]} -gt 0 ]; then
      echo "setup.sh: the $set packages are incomplete; apt-get did not install: ${missing[*]}" >&2
      return 1
    fi
  fi
  if [ -z "${JAVA_HOME:-}" ]; then
    JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
    export JAVA_HOME
  fi
}

# Those of the given packages that dpkg does not list as installed. NAME?
# is a package that some Debian releases have and others do without: it is
# missing only where apt knows it.
tea_missing_packages() {
  local p optional
  for p in "$@"; do
    optional=0
    case $p in *\?) p=${p%\?} optional=1 ;; esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" && continue
    [ $optional = 0 ] || apt-cache show "$p" >/dev/null 2>&1 || continue
    echo "$p"
  done
}

# The Debian packages of the cross compilers (compiler), of the emulators
# that run their programs (emulator), and of the musl compilers and loaders
# of the tests (musl), for the named rows of the table, every row when none
# is named. Fails when the table cannot be read or has no such row.
# A compiler field's zig-<version> is the Zig release that
# scripts/zig_release.sh installs with npm: Debian's npm where no npm is on
# the PATH.
#   tea_platform_packages "compiler emulator musl" [PLATFORM...]
tea_platform_packages() {
  local kinds=$1 rows platform toolchain emulator compiler musl kind
  shift
  rows=$(tea_platform_fields platform toolchain emulator compiler musl) || return
  for platform in "$@"; do
    if ! awk -v p="$platform" '$1 == p {found = 1} END {exit !found}' <<<"$rows"; then
      echo "setup.sh: no platform $platform in $TEA_PLATFORMS_FILE" >&2
      return 2
    fi
  done
  while read -r platform toolchain emulator compiler musl; do
    [ $# -eq 0 ] || printf '%s\n' "$@" | grep -xF -- "$platform" >/dev/null || continue
    for kind in $kinds; do
      case $kind:$emulator in
        compiler:*) [ "$toolchain" = - ] || tr ',' '\n' <<<"$compiler" |
                      sed "s/^zig-.*/$(command -v npm >/dev/null || echo npm)/"
                    [ "$emulator" != unicorn ] || tea_unicorn_packages ;;
        emulator:qemu-*) echo qemu-user ;;
        emulator:wine) echo wine wine64 ;;
        emulator:unicorn) tea_unicorn_packages ;;
        musl:*) [ "$musl" = - ] || echo "$musl" ;;
      esac
    done
  done <<<"$rows" | tr ' ' '\n' | sed '/^$/d' | sort -u
}

# Whether a named row (any row when none is named) builds with the Zig
# release pinned in cmake/toolchains/zig-release.txt: a compiler field's
# zig-<version>.
tea_needs_zig_release() {
  local rows
  rows=$(tea_platform_fields platform compiler) || return 2
  awk -v named="$*" 'BEGIN { n = split(named, want, " "); for (i = 1; i <= n; i++) take[want[i]] = 1 }
       (n == 0 || $1 in take) && $2 ~ /(^|,)zig-/ { found = 1 } END { exit !found }' <<<"$rows"
}

# What calls a library of a row whose emulator is unicorn
# (tests/emulated/call_library.py), reads its PE file and checks its format:
# its build calls it after linking, so the compiler needs them too. Debian
# 12's python3-unicorn imports distutils.sysconfig and pkg_resources without
# depending on the packages that have them, which later releases may lack.
tea_unicorn_packages() {
  echo python3-unicorn python3-pefile 'python3-distutils?' 'python3-pkg-resources?' llvm-14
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
#   bash scripts/setup.sh [build|host-test|bench]   (build when none is named)
#   bash scripts/setup.sh test|platforms [PLATFORM...]
# and for test and platforms, where a row named needs it, the pinned Zig
# release, into the project's build/toolchains/ (scripts/zig_release.sh;
# the rows' toolchain files and scripts/test.sh run it too, so a build never
# waits on this command having run).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  case "${1:-build}:$#" in
    build:[01] | host-test:1 | bench:1 | test:* | platforms:*) tea_require "${1:-build}" "${@:2}" ;;
    *)
      echo "usage: bash scripts/setup.sh [build|host-test|bench], or test|platforms [PLATFORM...] (rows of cmake/platforms.txt)" >&2
      exit 2
      ;;
  esac
  echo "The ${*:-build} packages are installed."
  case ${1:-build} in
    test | platforms)
      if tea_needs_zig_release "${@:2}"; then
        zig_log=$(mktemp)
        tea_progress "scripts/zig_release.sh" "$zig_log" bash "$TEA_ROOT/scripts/zig_release.sh"
        echo "The pinned Zig release is installed in $(tail -n 1 "$zig_log")."
        rm -f "$zig_log"
      fi
      ;;
  esac
fi
