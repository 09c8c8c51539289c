#!/usr/bin/env bash
# Runs the test suite stage by stage (--list names and describes them):
# every stage but quick when none is named, which is what CI runs. Each
# stage runs even when an earlier one failed; a closing table gives each
# one's seconds and result, and the status is 1 when any failed. The
# downloads some stages need (Debian's JREs of other platforms, the fresh
# Debian) start in the background only when such a stage is named.
#   bash scripts/test.sh [--list] [STAGE...]
set -uo pipefail
TEA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$TEA_ROOT/scripts/setup.sh"
jobs=$(nproc)

# The platforms of cmake/platforms.txt built with a toolchain file, each a
# stage, with what runs in its row's JRE.
platforms=()
declare -A platform_toolchain platform_jre_runs platform_emulator platform_native
rows=$(tea_platform_fields platform toolchain jre_runs emulator system isa) || exit 1
while read -r platform toolchain jre_runs emulator system isa; do
  [ "$toolchain" != - ] || continue
  platforms+=("$platform")
  platform_toolchain[$platform]=$toolchain
  platform_jre_runs[$platform]=$jre_runs
  platform_emulator[$platform]=$emulator
  # tests/emulated/check_row.sh also runs these natively on an x86-64 host.
  [ "$system $isa" != "Darwin x86" ] || platform_native[$platform]=", and natively on an x86-64 host"
done <<<"$rows"

list_stages() {
  cat <<EOF
quick          the build for this machine and its ctest, without memcheck, further JDKs and the checks that make builds of their own (not in the full run: release covers it)
release        the build for this machine with every test executable also under valgrind memcheck, the static library, the Java tests on each further JDK, the JVM soak and the checks that make builds of their own
asan-ubsan     the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
tsan           the thread tests (calls and first loads from many threads) under ThreadSanitizer
fuzz           each libFuzzer target for TEA_FUZZ_SECONDS (30)
bench          the benchmarks as benchmarks/README.md gives them, their figures printed and drawn, not judged
EOF
  local platform
  for platform in "${platforms[@]}"; do
    if [ "${platform_emulator[$platform]}" = unicorn ]; then
      printf '%-14s %s\n' "$platform" "the library and archive of cmake/toolchains/${platform_toolchain[$platform]}, built twice to the same bytes, called under the CPU emulator of tests/emulated/${platform_native[$platform]:-}"
    else
      printf '%-14s %s\n' "$platform" "the build of cmake/toolchains/${platform_toolchain[$platform]} and its tests under the row's emulator, its library and archive built again to the same bytes"
    fi
  done
  cat <<EOF
platform-jar   the jar of scripts/build-platforms.sh, each library run on its platform, its command line in every JRE
fresh-debian   the commands of the README and docs/ as written, in a fresh minimal Debian (root; TEA_FRESH_DEBIAN=0 leaves it out)
EOF
}
mapfile -t known_stages < <(list_stages | awk '{print $1}')

case "${1:-}" in
  --list) list_stages; exit 0 ;;
  -h | --help) echo "usage: bash scripts/test.sh [--list] [STAGE...]"; list_stages; exit 0 ;;
esac
if [ $# -eq 0 ]; then
  selected=("${known_stages[@]:1}")   # all but quick, the first
else
  selected=("$@")
  for name in "${selected[@]}"; do
    if ! printf '%s\n' "${known_stages[@]}" | grep -xF -- "$name" >/dev/null; then
      echo "test.sh: no stage '$name'; the stages:" >&2
      list_stages >&2
      exit 2
    fi
  done
fi
# grep reads all its input (no -q), so that printf never writes into a closed pipe,
# which pipefail would count as a failure.
is_selected() { printf '%s\n' "${selected[@]}" | grep -xF -- "$1" >/dev/null; }

# A platform's cross compiler, emulator and musl compiler only for its
# stage; every platform's for the platform jar.
package_set=host-test package_rows=()
for name in "${selected[@]}"; do
  if [ "$name" = platform-jar ]; then
    package_set=test-all
  elif [ -n "${platform_toolchain[$name]:-}" ] && [ $package_set != test-all ]; then
    package_set=test package_rows+=("$name")
  fi
done
case $package_set in
  test-all) tea_require test ;;
  test) tea_require test "${package_rows[@]}" ;;
  *) tea_require host-test ;;
esac || exit 1
mkdir -p "$TEA_ROOT/build"

# Mostly downloads, so they run in the background while the suites build.
fresh_log="$TEA_ROOT/build/fresh-debian.log"
fresh_pid=""
if is_selected fresh-debian && [ "${TEA_FRESH_DEBIAN:-1}" != 0 ] && [ "$(id -u)" -eq 0 ]; then
  bash "$TEA_ROOT/tests/fresh/check_fresh_debian.sh" "$TEA_ROOT" "$TEA_ROOT/build/fresh-debian" \
    >"$fresh_log" 2>&1 &
  fresh_pid=$!
fi
# Debian's JREs serve the platform jar's check and the Java tests of the
# platforms whose row runs them all in its JRE (jre_runs full).
needs_jres() {
  [ "$1" = platform-jar ] || [ "${platform_jre_runs[$1]:--}" = full ]
}
# The Zig release that the macOS and arm64 Windows rows build with
# (scripts/zig_release.sh), for the stages that build them; their toolchain
# files wait for it.
for name in "${selected[@]}"; do
  if [ "${platform_emulator[$name]:-}" = unicorn ] || [ "$name" = platform-jar ]; then
    bash "$TEA_ROOT/scripts/zig_release.sh" >"$TEA_ROOT/build/zig-release.log" 2>&1 &
    break
  fi
done
jre_log="$TEA_ROOT/build/debian-jres.log"
jre_pid=""
for name in "${selected[@]}"; do
  if needs_jres "$name" && [ -z "$jre_pid" ]; then
    bash "$TEA_ROOT/scripts/debian_jres.sh" "$TEA_ROOT/build/debian-jres" >"$jre_log" 2>&1 &
    jre_pid=$!
  fi
done

# Each stage runs in a subshell under set -e; a stage that cannot run here
# says why and ends with skip.
skipped_status=77
skip() { echo "skipped: $*"; exit $skipped_status; }

# Configures and builds the suite of a stage in build/NAME and runs its
# ctest, with CTEST_ARGS before the CMAKE_ARGS when given:
#   run_suite NAME [CTEST_ARGS... --] CMAKE_ARGS...
run_suite() {
  local name=$1 ctest_args=() arg; shift
  for arg; do
    if [ "$arg" = -- ]; then
      while [ "$1" != -- ]; do ctest_args+=("$1"); shift; done
      shift
      break
    fi
  done
  local build="$TEA_ROOT/build/$name"
  mkdir -p "$build"
  tea_progress "$name: configure" "$build/configure.log" \
    cmake -S "$TEA_ROOT" -B "$build" -DTEA_BUILD_TESTS=ON "$(tea_key_args)" "$@"
  tea_progress "$name: build" "$build/build.log" cmake --build "$build" -j"$jobs"
  tea_progress --show "$name: ctest" "$build/ctest.log" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" "${ctest_args[@]}"
}

# PLATFORM=JAVA lines of Debian's JREs, once the main loop has waited for
# their download (jre_status).
debian_jres() {
  if [ "$jre_status" != 0 ]; then
    cat "$jre_log"
    return 1
  fi
  grep -E '^[a-z0-9-]+=/' "$jre_log"
}

# The checks that make builds of their own (the key setting, packagers'
# flags, a second build for the jar's bytes, install and subproject
# consumers) carry the label several_builds and run in release only.
stage_quick() {
  run_suite quick -LE several_builds -- -DCMAKE_BUILD_TYPE=Release
}

stage_release() {
  # The Java, jar and command-line tests run on the build's JDK (17) and
  # again on every later one found here: Java 25 (the current LTS) where
  # installed.
  local more_javas=() version found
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
}

stage_asan-ubsan() {
  run_suite asan-ubsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEA_SANITIZE=address,undefined
}

stage_tsan() {
  local tsan="$TEA_ROOT/build/tsan"
  mkdir -p "$tsan"
  tea_progress "tsan: configure" "$tsan/configure.log" \
    cmake -S "$TEA_ROOT" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEA_BUILD_TESTS=ON \
    -DTEA_SANITIZE=thread "$(tea_key_args)"
  tea_progress "tsan: build" "$tsan/build.log" \
    cmake --build "$tsan" -j"$jobs" --target thread_test dlopen_threads_test
  ctest --test-dir "$tsan" -R '^(thread_test|dlopen_threads_test)$' --output-on-failure --no-tests=error
}

stage_fuzz() {
  local fuzz="$TEA_ROOT/build/fuzz"
  mkdir -p "$fuzz"
  tea_progress "fuzz: configure" "$fuzz/configure.log" \
    cmake -S "$TEA_ROOT" -B "$fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTEA_BUILD_TESTS=OFF -DTEA_BUILD_FUZZERS=ON -DTEA_FUZZ_SECONDS="${TEA_FUZZ_SECONDS:-30}" "$(tea_key_args)"
  tea_progress "fuzz: build" "$fuzz/build.log" cmake --build "$fuzz" -j"$jobs"
  # A finding's report can be longer than the end that a failed step shows.
  tea_progress "fuzz: ctest" "$fuzz/ctest.log" \
    ctest --test-dir "$fuzz" --output-on-failure --no-tests=error -j"$jobs" -V || { cat "$fuzz/ctest.log"; return 1; }
  sed -n 's/^[0-9]*: \(fuzz_.*\)/\1/p; /tests passed/p' "$fuzz/ctest.log"
}

stage_bench() {
  local log="$TEA_ROOT/build/bench-stage.log"
  tea_progress "bench: the commands of benchmarks/README.md" "$log" \
    bash "$TEA_ROOT/tests/bench/check_benchmarks.sh" "$TEA_ROOT"
  cat "$log"
}

# The tests of a platform's own build under its emulator; a row whose
# programs no emulator here runs has its library called under the CPU
# emulator of tests/emulated/ instead. The soak and
# memcheck stay with x86-64: under an emulator their figures mean nothing.
# The Java suites run in the JREs of the rows whose jre_runs is full: the
# platforms where they prove something the x86-64 run does not (big-endian
# s390x, and aarch64); the others' JREs run the platform jar's command line.
stage_platform() {
  local platform=$1 java_args=() line jres
  if [ "${platform_emulator[$platform]}" = unicorn ]; then
    bash "$TEA_ROOT/tests/emulated/check_row.sh" "$platform" "$TEA_ROOT/build/$platform" "$(tea_key_args)"
    return
  fi
  export WINEDEBUG=-all
  if needs_jres "$platform"; then
    jres=$(debian_jres)
    while read -r line; do
      [ "${line%%=*}" != "$platform" ] || java_args=(-DTEA_TEST_JAVA="${line#*=}")
    done <<<"$jres"
  fi
  run_suite "$platform" --toolchain "$TEA_ROOT/cmake/toolchains/${platform_toolchain[$platform]}" \
    -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_STATIC=ON "${java_args[@]}"
  # The library and the archive alone, once more: the same bytes.
  tea_progress --show "$platform: a second build" "$TEA_ROOT/build/$platform-same-bytes.log" \
    bash "$TEA_ROOT/tests/platforms/check_same_bytes.sh" "$platform" "$TEA_ROOT/build/$platform" \
    "$TEA_ROOT/build/$platform-構建" "$(tea_key_args)"
}

# The one jar for every platform, each of its libraries run on its platform.
stage_platform-jar() {
  local jar="$TEA_ROOT/build/platform-jar/algorithmHttpIotEndDecMervon.jar" jres
  export WINEDEBUG=-all
  jres=$(debian_jres)
  tea_progress "platform-jar: scripts/build-platforms.sh" "$TEA_ROOT/build/platforms.log" \
    bash "$TEA_ROOT/scripts/build-platforms.sh" --output "$jar"
  mapfile -t jres <<<"$jres"
  bash "$TEA_ROOT/tests/platforms/check_platform_jar.sh" "$jar" "$JAVA_HOME/bin/java" "${jres[@]}" |
    grep -E '^(FAIL|---|ok: ([a-z0-9]+-|java))'
}

stage_fresh-debian() {
  [ "${TEA_FRESH_DEBIAN:-1}" != 0 ] || skip "TEA_FRESH_DEBIAN=0"
  [ -n "$fresh_pid" ] || skip "needs root (debootstrap and chroot)"
  cat "$fresh_log"
  return "$fresh_status"
}

# Stages run in subshells, which cannot wait for the background jobs of
# this one: the loop waits for them, saying what it waits for.
#   wait_for LABEL PID LOG   (sets status to the job's)
wait_for() {
  local next=$((SECONDS + ${TEA_PROGRESS_SECONDS:-20}))
  while kill -0 "$2" 2>/dev/null; do
    sleep 1
    if [ $SECONDS -ge $next ]; then
      echo "  waiting for $1: $(tail -n 1 "$3" | cut -c1-110)"
      next=$((SECONDS + ${TEA_PROGRESS_SECONDS:-20}))
    fi
  done
  status=0
  wait "$2" || status=$?
}
jre_status="" fresh_status=""
results=()
failed=0
for name in "${selected[@]}"; do
  echo "=== $name"
  start=$SECONDS
  if needs_jres "$name" && [ -z "$jre_status" ]; then
    wait_for "Debian's JREs" "$jre_pid" "$jre_log"; jre_status=$status
  fi
  if [ "$name" = fresh-debian ] && [ -n "$fresh_pid" ]; then
    wait_for "the fresh Debian" "$fresh_pid" "$fresh_log"; fresh_status=$status
  fi
  if [ -n "${platform_toolchain[$name]:-}" ]; then
    (set -e; stage_platform "$name")
  else
    (set -e; "stage_$name")
  fi
  case $? in
    0) result=passed ;;
    "$skipped_status") result=skipped ;;
    *) result=failed failed=1 ;;
  esac
  echo "--- $name: $((SECONDS - start)) s, $result"
  results+=("$(printf '%-14s %7d  %s' "$name" $((SECONDS - start)) "$result")")
done

echo
printf '%-14s %7s  %s\n' stage seconds result
printf '%s\n' "${results[@]}"
printf '%-14s %7d  %s\n' all "$SECONDS" "$([ $failed -eq 0 ] && echo passed || echo failed)"
exit $failed
