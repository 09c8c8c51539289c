#!/usr/bin/env bash
# Checks a built library as a loader sees it, against its row of
# cmake/platforms.txt: it needs exactly that row's list at run time,
# exports exactly the expected symbols, and every exported function begins
# with the platform's landing instruction of control-flow protection, where
# its instruction set has one. An ELF library also imports no symbol outside
# the short list that glibc and musl both provide and has no text
# relocations; a Windows DLL imports nothing outside that list's entries of
# its DLLs and its C library. A Mach-O library needs libSystem's stack protector guard,
# and on arm64 carries an ad hoc signature whose hashes match its pages.
# OBJDUMP is the target's own (CMake's CMAKE_OBJDUMP); LLVM's (llvm-objdump-14,
# with llvm-nm-14 beside it) where GNU binutils cannot read the file.
# usage: check_library.sh LIBRARY PLATFORM EXPORTS_FILE IMPORTS_FILE OBJDUMP
set -euo pipefail
lib=$1
platform=$2
exports_file=$3
imports_file=$4
objdump=$5
. "$(dirname "$0")/lib/check_lib.sh"
. "$(dirname "$0")/../scripts/platforms.sh"

# The list's plain names; DLL!name entries are a Windows DLL's.
listed() { grep -v -e '^#' -e '!' "$1" | sed '/^$/d' | sort -u; }
if ! row=$(tea_platform_fields platform landing needs format | awk -v p="$platform" '$1 == p') || [ -z "$row" ]; then
  bad "no row $platform in $TEA_PLATFORMS_FILE"; exit 1
fi
read -r _ landing needs format <<<"$row"
echo "library: $lib ($platform)"

# LLVM's names hold spaces (mach-o arm64), which the table writes as '-';
# llvm-objdump 14 names a Mach-O library's format, then fails on its
# missing start address.
actual_format=$({ "$objdump" -f "$lib" 2>/dev/null || true; } | sed -n 's/.*file format //p' | tr ' ' -)
[ "$actual_format" = "$format" ] || bad "file format $actual_format, not $format"

if [ "${format#mach-o-}" != "$format" ]; then
  nm=${objdump/objdump/nm}
  needed=$("$objdump" --macho --private-headers "$lib" |
           awk '/cmd LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB$/ {dylib = 1}
                dylib && $1 == "name" {print $2; dylib = 0}' | sort)
  # Mach-O spells C names with a leading '_'.
  exported=$("$nm" -g --defined-only "$lib" | awk '{sub(/^_/, "", $3); print $3}' | sort)
  entry_points=$("$nm" -g --defined-only "$lib" | awk '$2 == "T" {sub(/^_/, "", $3); print $3, "FUNC", $1}')
  imported=$("$nm" -u "$lib" | awk '{print $NF}' | sort -u)
  if grep -qx ___stack_chk_fail <<<"$imported" && grep -qx ___stack_chk_guard <<<"$imported"; then
    echo "ok: stack protector with libSystem's guard"
  else
    bad "no ___stack_chk_fail and ___stack_chk_guard from libSystem: built without the stack protector, or with a guard of its own"
  fi
  if [ "$format" = mach-o-arm64 ]; then
    if signature=$(python3 "$(dirname "$0")/platforms/check_code_signature.py" "$lib"); then
      echo "ok: $signature"
    else
      bad "code signature: $signature"
    fi
  fi
elif [ "${format#coff-}" != "$format" ]; then
  # LLVM's reading of a PE file: the DLLs of the import table, and the
  # export table's rows "ordinal RVA name".
  needed=$("$objdump" -p "$lib" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort)
  export_rows=$("$objdump" -p "$lib" | sed -n '/^Export Table:/,/^$/s/^ *[0-9]\{1,\} \{1,\}0x\([0-9a-f]*\) \{1,\}\(.*\)/\2 \1/p')
  exported=$(awk '{print $1}' <<<"$export_rows" | sort)
  image_base=$("$objdump" -p "$lib" | sed -n 's/^ImageBase[[:space:]]*//p')
  entry_points=$(while read -r name rva; do
                   printf '%s FUNC %x\n' "$name" $((0x$image_base + 0x$rva))
                 done <<<"$export_rows")
elif [ "${format#pei-}" != "$format" ]; then
  # Windows: the DLLs of the import table, the names of the export table.
  needed=$("$objdump" -p "$lib" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort)
  exported=$("$objdump" -p "$lib" |
             sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
  image_base=$("$objdump" -p "$lib" | sed -n 's/^ImageBase[[:space:]]*//p')
  # Export Address Table rows in ordinal order, name pointer rows give each
  # name its ordinal index.
  entry_points=$(join <("$objdump" -p "$lib" |
                        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)/\1 \2/p' | sort -k1,1) \
                      <("$objdump" -p "$lib" |
                        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA/\1 \2/p' | sort -k1,1) |
                 while read -r _ name rva; do
                   printf '%s FUNC %x\n' "$name" $((0x$image_base + 0x$rva))
                 done)
else
  needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
  # Num: Value Size Type Bind Vis [<localentry>: N] Ndx Name[@version] [(n)]
  # ppc64le's readelf adds the bracketed column to functions with a local
  # entry point. Section symbols, which the ARM linkers add, are local and no
  # interface.
  dynsyms=$(readelf --dyn-syms -W "$lib" | sed 's/\[<localentry>: [0-9]*\] //' |
            awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" {sub(/@.*/, "", $8); print $7, $4, $2, $8}')
  exported=$(awk '$1 != "UND" {print $4}' <<<"$dynsyms" | sort)
  entry_points=$(awk '$1 != "UND" {print $4, $2, $3}' <<<"$dynsyms")

  imported=$(awk '$1 == "UND" {print $4}' <<<"$dynsyms" | sort -u)
  unlisted=$(comm -23 <(echo "$imported") <(listed "$imports_file"))
  if [ -n "$unlisted" ]; then
    bad "imports outside $(basename "$imports_file"):"; echo "$unlisted"
  else
    echo "ok: imports only" $imported
  fi
  # Every platform builds with the stack protector; on Linux its failure
  # handler is the C library's (the Windows DLL has its own).
  if grep -qx __stack_chk_fail <<<"$imported"; then
    echo "ok: stack protector (__stack_chk_fail)"
  else
    bad "no __stack_chk_fail: built without the stack protector"
  fi
  if readelf -d "$lib" | grep -q TEXTREL; then bad "text relocations"; fi
fi
if [ "${format#coff-}" != "$format" ] || [ "${format#pei-}" != "$format" ]; then
  # Each import as DLL!name, from GNU's rows "rva hint name" or LLVM's "hint
  # name"; the list's plain names are msvcrt.dll's, the C library there.
  imported=$("$objdump" -p "$lib" | awk '
    /DLL Name:/ { dll = $NF; next }
    /^(There is|The [A-Z][a-z]+ Table|Export Table:)/ { dll = "" }
    dll != "" && NF >= 2 && NF <= 3 && $(NF - 1) ~ /^[0-9]+$/ && $1 ~ /^[0-9a-f]+$/ { print dll "!" $NF }' | sort -u)
  allowed=$({ listed "$imports_file" | sed 's/^/msvcrt.dll!/'; grep '!' "$imports_file"; } | sort -u)
  unlisted=$(comm -23 <(echo "$imported") <(echo "$allowed"))
  if [ -z "$imported" ]; then
    bad "no imports read from the DLL"
  elif [ -n "$unlisted" ]; then
    bad "imports outside $(basename "$imports_file"):"; echo "$unlisted"
  else
    echo "ok: imports only what $(basename "$imports_file") allows ($(wc -l <<<"$imported") from its DLLs)"
  fi
fi

wanted=$(tr ',' '\n' <<<"$needs" | sort)
if [ "$needed" != "$wanted" ]; then
  bad "the library must need exactly $needs; it needs:"; echo "$needed"
else
  echo "ok: needs exactly" $needed
fi

want=$(listed "$exports_file")
if [ "$exported" != "$want" ]; then
  bad "exported symbols differ from the expected list (< exported, > expected):"
  diff <(echo "$exported") <(echo "$want") || true
else
  echo "ok: exports exactly $(echo "$want" | wc -l) symbols"
fi

if [ "$landing" != - ]; then
  landing_name=$(sed 's/|/ or /g; s/\\s+/ /g' <<<"$landing")
  entries=0 missing=0
  while read -r name type address; do
    [ "$type" = FUNC ] || continue
    first=$("$objdump" -d --no-show-raw-insn --start-address=0x"$address" \
              --stop-address=$((0x$address + 4)) "$lib" | sed -n 's/^ *[0-9a-f]*:[[:space:]]*//p' | head -1)
    if grep -qE "^($landing)([[:space:]]|$)" <<<"$first"; then
      entries=$((entries + 1))
    else
      echo "FAIL: $name begins with '$first', not $landing_name"; missing=$((missing + 1))
    fi
  done <<<"$entry_points"
  if [ $missing -eq 0 ]; then echo "ok: $entries exported functions begin with $landing_name"; else fail=1; fi
fi
exit $fail
