#!/usr/bin/env bash
# Checks the built library's runtime needs and its exported symbols.
# usage: check_library.sh LIBRARY EXPECTED_SYMBOLS_FILE
set -euo pipefail
lib=$1
expected=$2
fail=0

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ "$needed" != "libc.so.6" ]; then
  echo "FAIL: the library must need only libc.so.6; it needs:"; echo "$needed"; fail=1
else
  echo "ok: needs only libc.so.6"
fi

exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
want=$(grep -v '^#' "$expected" | sed '/^$/d' | sort)
if [ "$exported" != "$want" ]; then
  echo "FAIL: exported symbols differ from the expected list (< exported, > expected):"
  diff <(echo "$exported") <(echo "$want") || true
  fail=1
else
  echo "ok: exports exactly $(echo "$want" | wc -l) symbols"
fi

if readelf -d "$lib" | grep -q TEXTREL; then echo "FAIL: text relocations"; fail=1; fi
exit $fail
