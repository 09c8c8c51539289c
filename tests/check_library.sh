#!/usr/bin/env bash
# Checks a built library as a loader sees it: it needs only the C library,
# exports exactly the expected symbols, imports nothing outside the short
# list that glibc and musl both provide, has no text relocations, and every
# exported function begins with the landing instruction of its platform's
# control-flow protection (endbr64 on x86-64, paciasp or bti c on aarch64).
# Works for any platform's build: readelf reads every ELF, and OBJDUMP is
# the target's own (CMake's CMAKE_OBJDUMP).
# usage: check_library.sh LIBRARY EXPORTS_FILE IMPORTS_FILE OBJDUMP
set -euo pipefail
lib=$1
exports_file=$2
imports_file=$3
objdump=$4
fail=0

listed() { grep -v '^#' "$1" | sed '/^$/d' | sort -u; }
machine=$(readelf -h "$lib" | sed -n 's/^ *Machine: *//p')
echo "library: $lib ($machine)"

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if [ "$needed" != "libc.so.6" ]; then
  echo "FAIL: the library must need only libc.so.6; it needs:"; echo "$needed"; fail=1
else
  echo "ok: needs only libc.so.6"
fi

# Num: Value Size Type Bind Vis Ndx Name[@version] [(n)]
dynsyms=$(readelf --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && $8 != "" {sub(/@.*/, "", $8); print $7, $4, $2, $8}')

exported=$(awk '$1 != "UND" {print $4}' <<<"$dynsyms" | sort)
want=$(listed "$exports_file")
if [ "$exported" != "$want" ]; then
  echo "FAIL: exported symbols differ from the expected list (< exported, > expected):"
  diff <(echo "$exported") <(echo "$want") || true
  fail=1
else
  echo "ok: exports exactly $(echo "$want" | wc -l) symbols"
fi

imported=$(awk '$1 == "UND" {print $4}' <<<"$dynsyms" | sort -u)
unlisted=$(comm -23 <(echo "$imported") <(listed "$imports_file"))
if [ -n "$unlisted" ]; then
  echo "FAIL: imports outside $(basename "$imports_file"):"; echo "$unlisted"; fail=1
else
  echo "ok: imports only" $imported
fi

if readelf -d "$lib" | grep -q TEXTREL; then echo "FAIL: text relocations"; fail=1; fi

case "$machine" in
  *X86-64*) landing='endbr64' ;;
  *AArch64*) landing='paciasp|bti[[:space:]]+c' ;;
  *) landing='' ;;
esac
if [ -n "$landing" ]; then
  entries=0 missing=0
  while read -r _ type address name; do
    [ "$type" = FUNC ] || continue
    first=$("$objdump" -d --no-show-raw-insn --start-address=0x"$address" \
              --stop-address=$((0x$address + 4)) "$lib" | awk -F'\t' '/^ *[0-9a-f]+:/ {print $2; exit}')
    if grep -qE "^($landing)\b" <<<"$first"; then
      entries=$((entries + 1))
    else
      echo "FAIL: $name begins with '$first', not $landing"; missing=$((missing + 1))
    fi
  done < <(awk '$1 != "UND"' <<<"$dynsyms")
  if [ $missing -eq 0 ]; then echo "ok: $entries exported functions begin with $landing"; else fail=1; fi
fi
exit $fail
