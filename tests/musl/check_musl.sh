#!/usr/bin/env bash
# Builds tests/support/load_known_answers.c with musl-gcc as a dynamic musl
# program and runs it on the library: musl's loader must load the glibc build
# unchanged, and the known answers and the library's main must come out
# right.
# usage: check_musl.sh MUSL_GCC LIBRARY
set -uo pipefail
musl_gcc=$1
library=$2
. "$(dirname "$0")/../lib/check_lib.sh"
make_work

"$musl_gcc" -O2 -Wall -Wextra -Werror -o "$work/musl_loader" "$(dirname "$0")/../support/load_known_answers.c" || exit 1
interpreter=$(readelf -l "$work/musl_loader" | sed -n 's/.*program interpreter: \(.*\)]/\1/p')
case "$interpreter" in
  */ld-musl-*) echo "ok: the loader program runs under $interpreter" ;;
  *) bad "the loader program would run under '$interpreter', not musl's loader"; exit 1 ;;
esac

out=$("$work/musl_loader" "$library" 2>&1)
rc=$?
echo "$out"
[ $rc -eq 0 ] || bad "the loader program exited with status $rc"
main_lines=$'encode: aGVsbG8gYmFzZTY0IHRlc3Q=\ndecode: hello base64 test'
if [[ "$out" != *"$main_lines"* ]]; then
  bad "the library's main did not print its round trip"
fi
exit $fail
