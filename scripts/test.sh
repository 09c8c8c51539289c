#!/usr/bin/env bash
# Runs the whole test suite: the plain build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
TEA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$TEA_ROOT/scripts/setup.sh"
tea_require test
jobs=$(nproc)

run_suite() {
  local name=$1; shift
  local build="$TEA_ROOT/build/$name"
  echo "=== $name"
  cmake -S "$TEA_ROOT" -B "$build" -DTEA_BUILD_TESTS=ON "$(tea_key_args)" "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"
}

run_suite release -DCMAKE_BUILD_TYPE=Release
run_suite asan-ubsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEA_SANITIZE=address,undefined
