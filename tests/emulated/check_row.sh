#!/usr/bin/env bash
# The tests of a row whose programs no emulator here runs (the unicorn rows of
# cmake/platforms.txt: macOS, arm64 Windows): its library is built in two
# folders, which must give the same bytes; check_library.sh holds it to its
# row with LLVM's tools; and call_library.py calls it under the CPU emulator
# with CASES (5000) random cases beside the fixed ones, and check_refusals.py
# plants faults into it that the emulation must refuse. The build itself has
# already called it after linking. The block of docs/building.md that builds
# the row alone, where there is one, runs first; an install of the row's Zig
# release from an npm registry that cannot be reached must fail at once.
# usage: check_row.sh PLATFORM BUILD_FOLDER [CMAKE_ARGUMENT...]
set -uo pipefail
platform=$1
build=$(realpath -m "$2")
shift 2
tests=$(cd "$(dirname "$0")/.." && pwd)
root=$(dirname "$tests")
. "$tests/lib/check_lib.sh"
. "$root/scripts/platforms.sh"
. "$root/scripts/progress.sh"
cmake_args=("$@")
toolchain=$(tea_platform_field "$platform" toolchain) || exit 1
library=$(tea_platform_field "$platform" library) || exit 1

# A row that docs/building.md shows how to build alone is first built by
# that block, as written, from the source folder (into build/<row> there,
# made anew: a folder configured before would keep its toolchain).
alone=$(doc_block "$root/docs/building.md" "<!-- row-build: $platform -->")
if [ -n "$alone" ]; then
  rm -rf "$root/build/$platform"
  mkdir -p "$root/build"
  build_alone() ( cd "$root" && eval "$alone" )
  if tea_progress "$platform: docs/building.md's block that builds it alone" "$root/build/$platform-alone.log" \
       build_alone && [ -f "$root/build/$platform/$library" ]; then
    echo "ok: docs/building.md builds $platform alone as written"
  else
    bad "docs/building.md's block that builds $platform alone"
  fi
fi

mkdir -p "$(dirname "$build")"
# The row's Zig release, from an npm registry that cannot be reached: the
# install must fail within seconds, naming the registry and npm's reason,
# rather than after npm's minutes of retries.
unreachable=$build-zig-unreachable
rm -rf "$unreachable" "$unreachable".*
start=$SECONDS
npm_config_registry=http://127.0.0.1:9/ timeout 120 bash "$root/scripts/zig_release.sh" "$unreachable" \
  >"$unreachable.log" 2>&1
status=$?
if [ $status -ne 0 ] && [ $((SECONDS - start)) -le 30 ] &&
   grep -q 'registry http://127.0.0.1:9/ .*ECONNREFUSED' "$unreachable.log"; then
  echo "ok: an unreachable npm registry is named in $((SECONDS - start)) s"
else
  cat "$unreachable.log"
  bad "zig_release.sh with an unreachable npm registry: status $status after $((SECONDS - start)) s"
fi

build_in() {
  cmake -S "$root" -B "$1" --toolchain "$root/cmake/toolchains/$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF "${cmake_args[@]}" && cmake --build "$1" -j"$(nproc)"
}
for folder in "$build" "$build-again"; do
  if ! tea_progress "$platform: the build in $folder" "$folder.log" build_in "$folder"; then
    bad "the build in $folder"
    exit 1
  fi
done
if cmp -s "$build/$library" "$build-again/$library"; then
  echo "ok: two build folders give the same $library"
else
  bad "the builds in $build and $build-again give different bytes"
fi

bash "$tests/check_library.sh" "$build/$library" "$platform" "$tests/data/exported-symbols.txt" \
  "$root/cmake/imported-symbols.txt" llvm-objdump-14 || fail=1

jni_include=$(sed -n 's/^TEA_JNI_INCLUDE_DIR:PATH=//p' "$build/CMakeCache.txt")
/usr/bin/python3 "$tests/emulated/call_library.py" --cases "${CASES:-5000}" \
  --key-file "$build/generated/default_key.hex" "$build/$library" "$jni_include/jni.h" || fail=1
# The emulation itself must refuse what it promises to, on this library.
/usr/bin/python3 "$tests/emulated/check_refusals.py" "$build/$library" "$jni_include/jni.h" || fail=1
exit $fail
