#!/usr/bin/env bash
# The tests of a row whose programs no emulator here runs (the unicorn rows of
# cmake/platforms.txt: macOS, arm64 Windows): its library is built in two
# folders, which must give the same bytes; check_library.sh holds it to its
# row with LLVM's tools; and call_library.py calls it under the CPU emulator
# with CASES (5000) random cases beside the fixed ones, and check_refusals.py
# plants faults into it that the emulation must refuse; the macOS x86-64
# library also runs natively on an x86-64 host (call_natively.py), with the
# same cases. The build itself has already called it after linking. The
# block of docs/building.md that builds the row alone, where there is one,
# runs first.
# usage: check_row.sh PLATFORM BUILD_FOLDER [CMAKE_ARGUMENT...]
set -uo pipefail
platform=$1
build=$(realpath -m "$2")
shift 2
tests=$(cd "$(dirname "$0")/.." && pwd)
root=$(dirname "$tests")
. "$tests/lib/check_lib.sh"
. "$root/scripts/platforms.sh"
toolchain=$(tea_platform_field "$platform" toolchain) || exit 1
library=$(tea_platform_field "$platform" library) || exit 1

# A row that docs/building.md shows how to build alone is first built by
# that block, as written, from the source folder (into build/<row> there,
# made anew: a folder configured before would keep its toolchain).
alone=$(doc_block "$root/docs/building.md" "<!-- row-build: $platform -->")
if [ -n "$alone" ]; then
  rm -rf "$root/build/$platform"
  mkdir -p "$root/build"
  if (cd "$root" && eval "$alone") >"$root/build/$platform-alone.log" 2>&1 && [ -f "$root/build/$platform/$library" ]; then
    echo "ok: docs/building.md builds $platform alone as written"
  else
    cat "$root/build/$platform-alone.log"
    bad "docs/building.md's block that builds $platform alone"
  fi
fi

mkdir -p "$(dirname "$build")"
for folder in "$build" "$build-again"; do
  if ! { cmake -S "$root" -B "$folder" --toolchain "$root/cmake/toolchains/$toolchain" -DCMAKE_BUILD_TYPE=Release \
           -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF "$@" && cmake --build "$folder" -j"$(nproc)"; } >"$folder.log" 2>&1; then
    cat "$folder.log"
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
