#!/usr/bin/env bash
# Builds the tests' C programs with a musl compiler as dynamic musl programs
# and runs them on the glibc build of the library: musl's loader must load
# it unchanged, and the known answers (with the library's main), the token
# table, the hex pairs that musl's sscanf reads otherwise than glibc's, the
# thread tests and the stack protector must hold there as they do under glibc; examples/round_trip.c, linked with the library by name as
# pkg-config gives it, must print the known token. RUNNER is the row's qemu when the programs are another
# processor's ('-' runs them directly); musl's loader is found where Debian's
# musl package puts it, /lib/ld-musl-<arch>.so.1.
# usage: check_musl.sh MUSL_GCC RUNNER LIBRARY STACK_SMASHER INCLUDE_DIR...
set -uo pipefail
musl_gcc=$1
runner=$2
library=$3
smasher=$4
shift 4
includes=("${@/#/-I}")
tests=$(cd "$(dirname "$0")/.." && pwd)
. "$tests/lib/check_lib.sh"
make_work
run=()
[ "$runner" = - ] || run=("$runner")

# name | source in tests/ | its argument | its path define | what it links
programs=(
  "load_known_answers|support/load_known_answers.c|$library||"
  "token_table|token_table.c||TEA_TOKEN_TABLE=$tests/data/token-table.txt|$library"
  "hex_pairs_test|hex_pairs_test.c|||$library"
  "thread_test|thread_test.c||TEA_LIBRARY_PATH=$library|$library -lpthread"
  "dlopen_threads_test|dlopen_threads_test.c||TEA_LIBRARY_PATH=$library|-lpthread"
  "stack_guard_test|stack_guard_test.c||TEA_STACK_SMASHER_PATH=$smasher|"
  "round_trip|../examples/round_trip.c|||-L$(dirname "$library") -l$TEA_LIBRARY"
)
for program in "${programs[@]}"; do
  IFS='|' read -r name source arg define links <<<"$program"
  flags=()
  [ -z "$define" ] || flags+=("-D${define%%=*}=\"${define#*=}\"")
  read -ra link_words <<<"$links"
  # The library names glibc's libc.so.6, which the musl link does not find,
  # and its imports carry glibc's symbol versions (free@GLIBC_2.17), which
  # musl's libc.so does not define: the linker cannot check them, and
  # --allow-shlib-undefined tells it not to (docs/building.md). musl's
  # loader takes that name for itself at run time and binds the imports
  # without their versions.
  if ! "$musl_gcc" -O2 -Wall -Wextra -Werror "${includes[@]}" -o "$work/$name" "$tests/$source" \
         "${flags[@]}" "${link_words[@]}" -Wl,--allow-shlib-undefined -Wl,-rpath,"$(dirname "$library")" \
         >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"; bad "$name does not build with $musl_gcc"; continue
  fi
  interpreter=$(readelf -l "$work/$name" | sed -n 's/.*program interpreter: \(.*\)]/\1/p')
  case "$interpreter" in
    */ld-musl-*) ;;
    *) bad "$name would run under '$interpreter', not musl's loader"; continue ;;
  esac
  out=$("${run[@]}" "$work/$name" ${arg:+"$arg"} 2>&1)
  rc=$?
  echo "--- $name under $interpreter:"
  echo "$out"
  [ $rc -eq 0 ] || bad "$name exited with status $rc under musl"
  if [ "$name" = load_known_answers ] &&
     [[ "$out" != *$'encode: aGVsbG8gYmFzZTY0IHRlc3Q=\ndecode: hello base64 test'* ]]; then
    bad "the library's main did not print its round trip"
  fi
  if [ "$name" = round_trip ] && [ "$out" != "$KNOWN_TOKEN $KNOWN_PLAIN" ]; then
    bad "round_trip, linked with -l$TEA_LIBRARY, printed '$out'"
  fi
done
exit $fail
