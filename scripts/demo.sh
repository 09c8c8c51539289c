#!/usr/bin/env bash
# Builds the library and shows it working: the exported C main, then a token
# round trip through a real JVM.
set -euo pipefail
TEA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$TEA_ROOT/scripts/setup.sh"
tea_require build

build="$TEA_ROOT/build/demo"
mkdir -p "$build"
tea_progress "Configuring $build" "$build/configure.log" \
  cmake -S "$TEA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_TESTS=OFF "$(tea_key_args)"
tea_progress "Building the library and the jar" "$build/build.log" cmake --build "$build" -j"$(nproc)"
lib="$build/libalgorithmHttpIotEndDecMervon.so"
echo "Built $lib"

echo "--- C: the library's exported main"
cc -o "$build/run_main" "$TEA_ROOT/examples/run_main.c" -ldl
"$build/run_main" "$lib"

echo "--- Java: Base64TeaJniUtils through the JVM"
javac -cp "$build/java/classes" -d "$build/examples" "$TEA_ROOT/examples/TokenDemo.java"
java -Xcheck:jni -Djava.library.path="$build" -cp "$build/java/classes:$build/examples" TokenDemo
