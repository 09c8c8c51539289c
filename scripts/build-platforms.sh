#!/usr/bin/env bash
# Builds the library for every platform of cmake/platforms.txt and packs one
# jar for all of them: build/platforms/algorithmHttpIotEndDecMervon.jar, with
# the classes and the command line of the x86-64 Linux build and each row's
# library in its folder, built with the row's toolchain file (the build
# host's compilers for linux-x86-64). Every library is built with the same
# default key (TEA_DEFAULT_KEY_FILE, or the tests' key). Runs on an x86-64
# Debian machine; installs what it lacks. Each row's build calls the library
# it links under the row's emulator: where a row's emulator is missing, or a
# build did not call its library (TEA_UNCALLED_TARGETS in its cache), it
# packs nothing and names those rows.
#   bash scripts/build-platforms.sh [--output JAR]   (writes the jar to JAR instead)
set -euo pipefail
TEA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
name=algorithmHttpIotEndDecMervon
out="$TEA_ROOT/build/platforms"
jar_file="$out/$name.jar"
case "$#:${1:-}" in
  0:) ;;
  2:--output) jar_file=$(realpath -m "$2") ;;
  *) echo "usage: bash scripts/build-platforms.sh [--output JAR]" >&2; exit 2 ;;
esac
. "$TEA_ROOT/scripts/setup.sh"
tea_require platforms
if [ "$(uname -m)" != x86_64 ]; then
  echo "build-platforms.sh builds on an x86-64 Linux machine; this one is $(uname -m)" >&2
  exit 1
fi
uncallable=()
rows=$(tea_platform_fields platform emulator)
while read -r platform emulator; do
  case $emulator in
    -) ;;
    unicorn) /usr/bin/python3 -c "import unicorn, pefile" 2>/dev/null ||
               uncallable+=("$platform (Debian's python3-unicorn and python3-pefile)") ;;
    *) command -v "$emulator" >/dev/null || uncallable+=("$platform ($emulator)") ;;
  esac
done <<<"$rows"
if [ ${#uncallable[@]} -gt 0 ]; then
  printf -v names '%s, ' "${uncallable[@]}"
  echo "build-platforms.sh: nothing here calls the library of ${names%, }: no jar is packed" >&2
  exit 1
fi
jobs=$(nproc)
host=linux-x86-64
# The Zig release of the macOS and arm64 Windows rows downloads while the
# host builds; their toolchain files wait for it.
bash "$TEA_ROOT/scripts/zig_release.sh" >/dev/null &

configure_and_build() {
  local platform=$1 target=$2; shift 2
  echo "=== $platform"
  cmake -S "$TEA_ROOT" -B "$out/$platform" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_TESTS=OFF \
    "$(tea_key_args)" "$@" >/dev/null
  cmake --build "$out/$platform" -j"$jobs" --target "$target" >/dev/null
}
configure_and_build $host ${name}_jar
rows=$(tea_platform_fields platform toolchain)
mapfile -t rows <<<"$rows"
for row in "${rows[@]}"; do
  read -r platform toolchain <<<"$row"
  [ "$platform" != $host ] || continue
  configure_and_build "$platform" $name -DTEA_BUILD_JAVA=OFF --toolchain "$TEA_ROOT/cmake/toolchains/$toolchain"
done

uncalled=()
rows=$(tea_platform_fields platform)
for platform in $rows; do
  grep -q '^TEA_UNCALLED_TARGETS:INTERNAL=.' "$out/$platform/CMakeCache.txt" && uncalled+=("$platform")
done
if [ ${#uncalled[@]} -gt 0 ]; then
  echo "build-platforms.sh: the builds of ${uncalled[*]} did not call their library (see their configure" \
       "warning): no jar is packed" >&2
  exit 1
fi

# The host jar as it is, with the other libraries beside its own, packed
# again with sorted entries and fixed times: SOURCE_DATE_EPOCH when set, else
# a constant.
echo "=== jar"
stage="$out/jar"
rm -rf "$stage" && mkdir -p "$stage"
(cd "$stage" && jar --extract --file "$out/$host/$name.jar")
# The jar of every platform is Maven's artifact without a classifier.
sed -i '/^classifier=/d' "$stage"/META-INF/maven/*/$name/pom.properties
# Its manifest keeps the host jar's Default-Key-Check-Value, which must be
# every row's: each library answers the key words 0, 0, 0 with the same key.
check_value=$(tr -d '\r' <"$stage/META-INF/MANIFEST.MF" | sed -n 's/^Default-Key-Check-Value: //p')
platforms=$(tea_platform_fields platform)
for platform in $platforms; do
  if [ "$(cat "$out/$platform/generated/default_key.kcv" 2>/dev/null)" != "$check_value" ]; then
    echo "build-platforms.sh: the $platform library was built with another default key than the jar's" \
         "(check value $(cat "$out/$platform/generated/default_key.kcv" 2>/dev/null), the jar's $check_value)" >&2
    exit 1
  fi
done
echo "default key check value of every library: $check_value"
rows=$(tea_platform_fields platform library)
while read -r platform library; do
  [ "$platform" != $host ] || continue
  mkdir -p "$stage/$platform"
  cp -L "$out/$platform/$library" "$stage/$platform/$library"
  # Beside each library its digest, as cmake/LibraryDigest.cmake writes the host's.
  echo "$(sha256sum <"$stage/$platform/$library" | cut -d' ' -f1)" >"$stage/$platform/$library.sha256"
done <<<"$rows"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
else
  date=1980-02-01T00:00:00Z
fi
rm -f "$jar_file"
mkdir -p "$(dirname "$jar_file")"
mapfile -t entries < <(cd "$stage" && find . -type f ! -path ./META-INF/MANIFEST.MF | sed 's#^\./##' | LC_ALL=C sort)
(cd "$stage" && jar --create --file "$jar_file" --manifest META-INF/MANIFEST.MF --date "$date" "${entries[@]}")
rows=$(tea_platform_fields platform triple emulator library)
while read -r platform triple emulator library; do
  objdump=$triple-objdump
  [ "$emulator" != unicorn ] || objdump=llvm-objdump-14
  echo "$platform/$library: $({ "$objdump" -f "$stage/$platform/$library" 2>/dev/null || true; } |
                              sed -n 's/.*file format //p')"
done <<<"$rows"
echo "$jar_file"
