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
. "$(dirname "$0")/lib/check_lib.sh"

listed() { grep -v '^#' "$1" | sed '/^$/d' | sort -u; }
machine=$(elf_machine "$lib")
echo "library: $lib ($machine)"

# On the ARM targets glibc keeps the stack canary, __stack_chk_guard, in its
# dynamic loader, which the library then names beside libc.so.6.
needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
if ! grep -qx 'libc.so.6' <<<"$needed" || grep -vqxE 'libc\.so\.6|ld-linux-(aarch64|armhf)\.so\.[0-9]+' <<<"$needed"; then
  bad "the library must need only the C library; it needs:"; echo "$needed"
else
  echo "ok: needs only" $needed
fi

# Num: Value Size Type Bind Vis Ndx Name[@version] [(n)]
# Section symbols, which the ARM linkers add, are local and no interface.
dynsyms=$(readelf --dyn-syms -W "$lib" |
          awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" {sub(/@.*/, "", $8); print $7, $4, $2, $8}')

exported=$(awk '$1 != "UND" {print $4}' <<<"$dynsyms" | sort)
want=$(listed "$exports_file")
if [ "$exported" != "$want" ]; then
  bad "exported symbols differ from the expected list (< exported, > expected):"
  diff <(echo "$exported") <(echo "$want") || true
else
  echo "ok: exports exactly $(echo "$want" | wc -l) symbols"
fi

imported=$(awk '$1 == "UND" {print $4}' <<<"$dynsyms" | sort -u)
unlisted=$(comm -23 <(echo "$imported") <(listed "$imports_file"))
if [ -n "$unlisted" ]; then
  bad "imports outside $(basename "$imports_file"):"; echo "$unlisted"
else
  echo "ok: imports only" $imported
fi

if readelf -d "$lib" | grep -q TEXTREL; then bad "text relocations"; fi

case "$machine" in
  *X86-64*) landing='endbr64' landing_name='endbr64' ;;
  *AArch64*) landing='paciasp|bti[[:space:]]+c' landing_name='paciasp or bti c' ;;
  *) landing='' ;;
esac
if [ -n "$landing" ]; then
  entries=0 missing=0
  while read -r _ type address name; do
    [ "$type" = FUNC ] || continue
    first=$("$objdump" -d --no-show-raw-insn --start-address=0x"$address" \
              --stop-address=$((0x$address + 4)) "$lib" | sed -n 's/^ *[0-9a-f]*:[[:space:]]*//p' | head -1)
    if grep -qE "^($landing)([[:space:]]|$)" <<<"$first"; then
      entries=$((entries + 1))
    else
      echo "FAIL: $name begins with '$first', not $landing_name"; missing=$((missing + 1))
    fi
  done < <(awk '$1 != "UND"' <<<"$dynsyms")
  if [ $missing -eq 0 ]; then echo "ok: $entries exported functions begin with $landing_name"; else fail=1; fi
fi
exit $fail
