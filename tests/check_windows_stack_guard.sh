#!/usr/bin/env bash
# The Windows DLL's own stack guard, through stack_guard_windows.exe under
# wine: a write within a local array returns; a write past it ends in the
# protector's trap, not in the fault of a smashed return address;
# the guard is seeded anew in each process, its first byte zero (so that a
# string copy stops at it) and the rest not.
# usage: check_windows_stack_guard.sh WINE PROGRAM
set -uo pipefail
wine=$1 program=$2
. "$(dirname "$0")/lib/check_lib.sh"

# A crash that wine hands to its debugger must not stall the test for ever.
run() { WINEDEBUG=-all timeout 120 "$wine" "$program" "$1" 2>/dev/null | tr -d '\r'; }

guards=()
for process in 1 2; do
  out=$(run 16)
  if grep -qx returned <<<"$out"; then
    guards+=("$(sed -n 's/^guard \([0-9a-f]\{16\}\)$/\1/p' <<<"$out")")
  else
    bad "a write within the array does not return: '$out'"
  fi
done
if [ ${#guards[@]} -eq 2 ]; then
  echo "ok: a write within the array returns"
  for guard in "${guards[@]}"; do
    # Little-endian: the byte at the guard's first address is its lowest.
    [ "${guard:14:2}" = 00 ] || bad "the guard $guard does not start with a zero byte"
    [ "${guard:0:14}" != 00000000000000 ] || bad "the guard $guard has no random bytes"
  done
  [ "${guards[0]}" != "${guards[1]}" ] || bad "two processes have the same guard ${guards[0]}"
  [ $fail -ne 0 ] || echo "ok: each process seeds its own guard, a zero byte first"
fi

# Past the guard, but short of the top of the main thread's stack, which a
# longer write reaches before the function can return.
out=$(run 64)
if [ "$out" = "stopped by a trap" ]; then
  echo "ok: a write past the array is stopped by the protector's trap"
else
  bad "a write past the array is not stopped by the protector's trap: '$out'"
fi
exit $fail
