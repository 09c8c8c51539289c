#!/usr/bin/env bash
# Runs the whole test suite: the plain build (with every test executable also
# under valgrind memcheck, and the JVM soak), the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the thread tests (calls
# and first loads from many threads) under ThreadSanitizer, each libFuzzer
# target for TEA_FUZZ_SECONDS (30), the build of every other platform of
# cmake/platforms.txt with its tests under the row's emulator (qemu-user or
# wine; the Java tests in Debian's JRE of the rows marked full), and the jar
# of scripts/build-platforms.sh, whose command line runs in every JRE of the
# table. Alongside, as root,
# scripts/demo.sh runs in a fresh minimal Debian (TEA_FRESH_DEBIAN=0 leaves
# that out).
set -euo pipefail
TEA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$TEA_ROOT/scripts/setup.sh"
tea_require test
jobs=$(nproc)

# Mostly downloads, so it runs in the background while the suites build.
fresh_log="$TEA_ROOT/build/fresh-debian.log"
fresh_pid=""
if [ "${TEA_FRESH_DEBIAN:-1}" != 0 ] && [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$TEA_ROOT/build"
  bash "$TEA_ROOT/tests/fresh/check_fresh_debian.sh" "$TEA_ROOT" "$TEA_ROOT/build/fresh-debian" \
    >"$fresh_log" 2>&1 &
  fresh_pid=$!
fi

# Downloads too: Debian's JREs of the other platforms.
jre_log="$TEA_ROOT/build/debian-jres.log"
mkdir -p "$TEA_ROOT/build"
bash "$TEA_ROOT/tests/emulation/debian_jres.sh" "$TEA_ROOT/build/debian-jres" >"$jre_log" 2>&1 &
jre_pid=$!

stage_start=$SECONDS
stage() {
  [ -z "${stage_name:-}" ] || echo "--- $stage_name: $((SECONDS - stage_start)) s"
  stage_name=$1 stage_start=$SECONDS
  echo "=== $1"
}

run_suite() {
  local name=$1; shift
  local build="$TEA_ROOT/build/$name"
  stage "$name"
  cmake -S "$TEA_ROOT" -B "$build" -DTEA_BUILD_TESTS=ON "$(tea_key_args)" "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"
}

# The Java, jar and command-line tests run on the build's JDK (17) and again
# on every later one found here: Java 25 (the current LTS) where installed.
more_javas=()
for version in 25; do
  found=$(ls -d /usr/lib/jvm/*-"$version"-*/bin/java 2>/dev/null | head -n 1 || true)
  if [ -n "$found" ]; then
    more_javas+=("$found")
  else
    echo "skipped: the Java tests on Java $version (no /usr/lib/jvm/*-$version-*/bin/java)"
  fi
done
run_suite release -DCMAKE_BUILD_TYPE=Release -DTEA_MEMCHECK=ON -DTEA_BUILD_STATIC=ON \
  -DTEA_TEST_MORE_JAVAS="$(IFS=';'; echo "${more_javas[*]}")"
grep '^soak: ' "$TEA_ROOT/build/release/Testing/Temporary/LastTest.log"
run_suite asan-ubsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEA_SANITIZE=address,undefined

stage tsan
tsan="$TEA_ROOT/build/tsan"
cmake -S "$TEA_ROOT" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEA_BUILD_TESTS=ON \
  -DTEA_SANITIZE=thread "$(tea_key_args)" >/dev/null
cmake --build "$tsan" -j"$jobs" --target thread_test dlopen_threads_test >/dev/null
ctest --test-dir "$tsan" -R '^(thread_test|dlopen_threads_test)$' --output-on-failure --no-tests=error

stage fuzz
fuzz="$TEA_ROOT/build/fuzz"
cmake -S "$TEA_ROOT" -B "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEA_BUILD_TESTS=OFF -DTEA_BUILD_FUZZERS=ON -DTEA_FUZZ_SECONDS="${TEA_FUZZ_SECONDS:-30}" \
  "$(tea_key_args)" >/dev/null
cmake --build "$fuzz" -j"$jobs" >/dev/null
if ! ctest --test-dir "$fuzz" --output-on-failure --no-tests=error -j"$jobs" -V >"$fuzz/ctest.log" 2>&1; then
  cat "$fuzz/ctest.log"
  exit 1
fi
sed -n 's/^[0-9]*: \(fuzz_.*\)/\1/p; /tests passed/p' "$fuzz/ctest.log"

# The tests of each target's own build under its emulator. The soak and
# memcheck stay with x86-64: under an emulator their figures mean nothing.
# The Java suites run in the JREs of the rows marked full: the platforms
# where they prove something the x86-64 run does not (big-endian s390x, and
# aarch64); the others' JREs run the platform jar's command line below.
if ! wait "$jre_pid"; then
  cat "$jre_log"
  exit 1
fi
mapfile -t jres < <(grep -E '^[a-z0-9-]+=/' "$jre_log")
export WINEDEBUG=-all
mapfile -t platform_rows < <(tea_platform_rows)
for row in "${platform_rows[@]}"; do
  read -r platform _ _ toolchain _ _ _ jre _ <<<"$row"
  [ "$toolchain" != - ] || continue
  java_args=()
  if [ "${jre#*:}" = full ]; then
    for line in "${jres[@]}"; do
      [ "${line%%=*}" != "$platform" ] || java_args=(-DTEA_TEST_JAVA="${line#*=}")
    done
  fi
  run_suite "$platform" --toolchain "$TEA_ROOT/cmake/toolchains/$toolchain" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_STATIC=ON \
    "${java_args[@]}"
done

# The one jar for every platform, each of its libraries run on its platform.
stage "platform jar"
if ! bash "$TEA_ROOT/scripts/build-platforms.sh" >"$TEA_ROOT/build/platforms.log" 2>&1; then
  cat "$TEA_ROOT/build/platforms.log"
  exit 1
fi
bash "$TEA_ROOT/tests/platforms/check_platform_jar.sh" "$(tail -1 "$TEA_ROOT/build/platforms.log")" \
  "$JAVA_HOME/bin/java" "${jres[@]}" | grep -E '^(FAIL|---|ok: ([a-z0-9]+-|java))'

stage "fresh debian"
if [ -z "$fresh_pid" ]; then
  echo "skipped: needs root (debootstrap and chroot), or TEA_FRESH_DEBIAN=0"
elif wait "$fresh_pid"; then
  cat "$fresh_log"
else
  cat "$fresh_log"
  exit 1
fi
echo "--- $stage_name: $((SECONDS - stage_start)) s"
echo "--- all: $SECONDS s"
