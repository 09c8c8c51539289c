#!/usr/bin/env bash
# The Windows DLL is held at build time to the lists every row is held to
# (cmake/CheckImports.cmake, read with objdump): first the check itself, on
# copies of the good DLL, must refuse and remove it, naming what it found,
# against a list of imports that lacks one of its imports, and as a DLL of
# another row (other needs, another file format). Then flags a packager may
# add make a DLL that the build refuses, naming the cause, and removes, so
# that `cmake --install` fails and installs no DLL: -Wl,--export-all-symbols
# (every function exported, and the stack protector's guard with them, which
# a caller could read with GetProcAddress) and --coverage (gcov's runtime,
# which opens files named by the environment).
# usage: check_windows_packager_build.sh CMAKE SOURCE_DIR TOOLCHAIN_FILE KEY_FILE OBJDUMP FORMAT NEEDS DLL
set -uo pipefail
cmake=$1 src=$2 toolchain=$3 key=$4 objdump=$5 format=$6 needs=$7 dll=$8
. "$(dirname "$0")/lib/check_lib.sh"
make_work
list=$src/cmake/imported-symbols.txt

# name | the list's line left out | needs | format | what the refusal must say (extended regex)
while IFS='|' read -r name dropped case_needs case_format said; do
  grep -vxF "$dropped" "$list" >"$work/imports.txt"
  copy=$work/$(basename "$dll")
  cp "$dll" "$copy"
  out=$("$cmake" -DLIBRARY="$copy" -DOBJDUMP="$objdump" -DFORMAT="$case_format" -DALLOWED="$work/imports.txt" \
          -DEXPORTS="$src/cmake/exports.map" -DNEEDS="$case_needs" -P "$src/cmake/CheckImports.cmake" 2>&1)
  rc=$?
  if [ $rc -eq 0 ] || [ -e "$copy" ] || ! tr -s ' \n' '  ' <<<"$out" | grep -qE -- "$said.* was refused and removed"; then
    echo "$out"; bad "the import check kept, or did not say /$said/ of, the DLL $name"
  else
    echo "ok: the import check refuses and removes the DLL $name"
  fi
done <<CASES
against a list without KERNEL32.dll!Sleep|KERNEL32.dll!Sleep|$needs|$format|does not allow: KERNEL32.dll!Sleep
of another row|-|KERNEL32.dll,msvcrt.dll|pei-i386|not KERNEL32.dll,msvcrt.dll;.* its file format is $format, not pei-i386
CASES

# name | CFLAGS and CXXFLAGS | LDFLAGS | what the refusal must say (extended regex)
while IFS='|' read -r name flags ldflags said; do
  refused=$work/refused-$name
  env CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="$ldflags" \
    "$cmake" -S "$src" -B "$refused" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF \
    -DTEA_BUILD_TESTS=OFF "-DTEA_DEFAULT_KEY_FILE=$key" >"$refused.log" 2>&1
  if "$cmake" --build "$refused" -j2 >>"$refused.log" 2>&1; then
    bad "a DLL built with $flags $ldflags passed the import check"
  elif ! tr -s ' \n' '  ' <"$refused.log" | grep -qE -- "$said.* was refused and removed"; then
    tail -30 "$refused.log"; bad "the refusal of the DLL built with $flags $ldflags did not say /$said/"
  elif [ -e "$refused/$(basename "$dll")" ]; then
    bad "the DLL built with $flags $ldflags, refused, is still in the build folder"
  elif "$cmake" --install "$refused" --prefix "$refused-install" >"$refused-install.log" 2>&1 ||
       [ -n "$(find "$refused-install" -name '*.dll' 2>/dev/null)" ]; then
    cat "$refused-install.log"; bad "cmake --install succeeded, or installed a DLL, after the build refused it"
  else
    echo "ok: a DLL built with $name is refused, naming its cause, removed, and cmake --install fails"
  fi
done <<'CASES'
every-symbol-exported|-O2|-Wl,--export-all-symbols|exports its stack protector's guard, __stack_chk_guard,.* extra: .*__stack_chk_guard
coverage|-O2 --coverage||msvcrt.dll!fopen.* msvcrt.dll!getenv.*: coverage counting, with its runtime; asked for by --coverage
CASES
exit $fail
