#!/usr/bin/env bash
# A row's library, its static archive and, on Windows, its import library
# come out as the same bytes from any folder, at any time, in any time zone,
# under any umask and on a machine of any size: nothing of the path, the
# clock, the file modes or the number of processors may reach them. Builds
# the library and the archive of PLATFORM's row again in SECOND (made anew),
# later than FIRST, the build under test, in another time zone, under another
# umask and on one processor where FIRST had more, and compares each file
# with FIRST's.
# The callers name SECOND in CJK characters, so that its own call of the
# library after linking (cmake/KnownAnswers.cmake) takes such a path too.
# usage: check_same_bytes.sh PLATFORM FIRST SECOND [CMAKE_ARGUMENT...]
set -uo pipefail
platform=$1
first=$(realpath -m "$2")
second=$(realpath -m "$3")
shift 3
tests=$(cd "$(dirname "$0")/.." && pwd)
root=$(dirname "$tests")
. "$tests/lib/check_lib.sh"
. "$root/scripts/platforms.sh"
. "$root/scripts/progress.sh"
toolchain=$(tea_platform_field "$platform" toolchain) || exit 1
library=$(tea_platform_field "$platform" library) || exit 1
toolchain_args=()
[ "$toolchain" = - ] || toolchain_args=(--toolchain "$root/cmake/toolchains/$toolchain")

rm -rf "$second"
# A linker that splits its work by the number of processors (ld64.lld's
# UUID) must give the same bytes on one.
jobs=$(nproc) pin=()
if [ "$jobs" -gt 1 ] && command -v taskset >/dev/null; then
  pin=(taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')")
  jobs=1
fi
mkdir -p "$(dirname "$second")"
# wine reads a program's arguments in the characters of the locale.
second_build() (
  export LC_ALL=C.UTF-8 TZ=KIR-14
  umask 077
  cmake -S "$root" -B "$second" "${toolchain_args[@]}" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF \
    -DTEA_BUILD_TESTS=OFF -DTEA_BUILD_STATIC=ON "$@" &&
    "${pin[@]}" cmake --build "$second" -j"$jobs" --target "$TEA_LIBRARY" "${TEA_LIBRARY}_static"
)
if ! tea_progress "$platform: the second build, in $second" "$second.log" second_build "$@"; then
  bad "the second build of $platform, in $second"
  exit 1
fi

for file in "$library" "lib$TEA_LIBRARY.a" "lib$TEA_LIBRARY.dll.a"; do
  if [ ! -e "$first/$file" ] && [ "$file" = "lib$TEA_LIBRARY.dll.a" ]; then
    continue
  fi
  if cmp "$first/$file" "$second/$file"; then
    echo "ok: $platform: $file is the same bytes from another folder, later, in another time zone and umask, on one processor"
  else
    bad "$platform: $file differs between $first and $second"
  fi
done
exit $fail
