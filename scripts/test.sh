#!/usr/bin/env bash
# Runs the whole test suite: the plain build (with every test executable also
# under valgrind memcheck, and the JVM soak), the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, the thread test under
# ThreadSanitizer, and each libFuzzer target for TEA_FUZZ_SECONDS (30).
# Alongside, as root, scripts/demo.sh runs in a fresh minimal Debian
# (TEA_FRESH_DEBIAN=0 leaves that out).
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

run_suite() {
  local name=$1; shift
  local build="$TEA_ROOT/build/$name"
  echo "=== $name"
  cmake -S "$TEA_ROOT" -B "$build" -DTEA_BUILD_TESTS=ON "$(tea_key_args)" "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"
}

run_suite release -DCMAKE_BUILD_TYPE=Release -DTEA_MEMCHECK=ON
grep '^soak: ' "$TEA_ROOT/build/release/Testing/Temporary/LastTest.log"
run_suite asan-ubsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEA_SANITIZE=address,undefined

echo "=== tsan"
tsan="$TEA_ROOT/build/tsan"
cmake -S "$TEA_ROOT" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEA_BUILD_TESTS=ON \
  -DTEA_SANITIZE=thread "$(tea_key_args)" >/dev/null
cmake --build "$tsan" -j"$jobs" --target thread_test >/dev/null
ctest --test-dir "$tsan" -R '^thread_test$' --output-on-failure --no-tests=error

echo "=== fuzz"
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

echo "=== fresh debian"
if [ -z "$fresh_pid" ]; then
  echo "skipped: needs root (debootstrap and chroot), or TEA_FRESH_DEBIAN=0"
elif wait "$fresh_pid"; then
  cat "$fresh_log"
else
  cat "$fresh_log"
  exit 1
fi
