#!/usr/bin/env bash
# The tests of a row whose programs no emulator here runs (the unicorn rows of
# cmake/platforms.txt: macOS, arm64 Windows): its library and static archive
# are built, then built again in a second folder, which must give the same
# bytes (tests/platforms/check_same_bytes.sh); check_library.sh holds it to its
# row with LLVM's tools; and call_library.py calls it under the CPU emulator
# with CASES (5000) random cases beside the fixed ones, and check_refusals.py
# plants faults into it that the emulation must refuse; the macOS x86-64
# library also runs natively on an x86-64 host (call_natively.py), with the
# same cases. The build itself has already called it after linking. The
# block of docs/building.md that builds the row alone, where there is one,
# runs first; an install of the row's Zig release from an npm registry that
# cannot be reached must fail at once.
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
    -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF -DTEA_BUILD_STATIC=ON "${cmake_args[@]}" &&
    cmake --build "$1" -j"$(nproc)"
}
if ! tea_progress "$platform: the build in $build" "$build.log" build_in "$build"; then
  bad "the build in $build"
  exit 1
fi
bash "$tests/platforms/check_same_bytes.sh" "$platform" "$build" "$build-構建" "${cmake_args[@]}" || fail=1
# A Windows archive's guard, its pointer and its failure handler go under
# names of its own (docs/building.md, "The static library").
if [ "$(tea_platform_field "$platform" system)" = Windows ]; then
  names=$(llvm-nm-14 "$build/lib$TEA_LIBRARY.a" | awk '{print $NF}' | sort -u)
  kept=$(grep -E '(^|\.)__stack_chk_(guard|fail)$' <<<"$names" | tr '\n' ' ')
  if [ -n "$kept" ] || ! grep -qx ".refptr.${TEA_LIBRARY}_stack_chk_guard" <<<"$names"; then
    bad "the static archive keeps the names $kept, or lacks its own .refptr.${TEA_LIBRARY}_stack_chk_guard"
  else
    echo "ok: the static archive's guard, its pointer and its failure handler go under names of their own"
  fi
fi

bash "$tests/check_library.sh" "$build/$library" "$platform" "$tests/data/exported-symbols.txt" \
  "$root/cmake/imported-symbols.txt" llvm-objdump-14 || fail=1

jni_include=$(sed -n 's/^TEA_JNI_INCLUDE_DIR:PATH=//p' "$build/CMakeCache.txt")
# One seed for the emulated and the native call, so that both take the same cases.
seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
/usr/bin/python3 "$tests/emulated/call_library.py" --cases "${CASES:-5000}" --seed "$seed" \
  --key-file "$build/generated/default_key.hex" "$build/$library" "$jni_include/jni.h" || fail=1
# The emulation itself must refuse what it promises to, on this library.
/usr/bin/python3 "$tests/emulated/check_refusals.py" "$build/$library" "$jni_include/jni.h" || fail=1
# The x86-64 macOS library's vector forms, which the emulated CPU lacks, run
# natively where this host is x86-64 too.
if [ "$(tea_platform_field "$platform" system)" = Darwin ] && [ "$(tea_platform_field "$platform" isa)" = x86 ]; then
  /usr/bin/python3 "$tests/emulated/call_natively.py" --cases "${CASES:-5000}" --seed "$seed" \
    --key-file "$build/generated/default_key.hex" "$build/$library" "$jni_include/jni.h" || fail=1
fi
exit $fail
