#!/usr/bin/env bash
# The library built as a distribution packager or a device team configures
# it: fortification in the flags' -Wp, spelling that packagers use
# (CFLAGS="-O2 -Wp,-D_FORTIFY_SOURCE=3"), and TEA_VECTOR_FORMS=OFF. The build
# must pass its own import check, and the library must hold no AVX code and
# give the known answers, and the export check must refuse it against a
# version script of other names; so must a library built with Fedora's default
# flags and one built with clang 14's control-flow integrity, while one
# built with profiling, and one in libstdc++'s debug mode with LTO, is
# refused and removed. First, the import check
# itself must refuse and remove, naming the symbols, a library that a
# fortified build makes and whose calls go to its own functions through the
# loader, checked as a library of another row.
# usage: check_packager_build.sh CMAKE C_COMPILER CXX_COMPILER SOURCE_DIR KEY_FILE READELF OBJDUMP
set -uo pipefail
cmake=$1 cc=$2 cxx=$3 src=$4 key=$5 readelf=$6 objdump=$7
. "$(dirname "$0")/lib/check_lib.sh"
make_work

if ! "$cc" -shared -fPIC -O2 -D_FORTIFY_SOURCE=2 -fsemantic-interposition -o "$work/fortified.so" \
       "$src/tests/fortified_library.c" 2>"$work/cc.log"; then
  cat "$work/cc.log"; bad "the fortified fixture does not build"
else
  # Checked as a library of another row: another file format, other needs.
  out=$("$cmake" -DLIBRARY="$work/fortified.so" -DREADELF="$readelf" -DALLOWED="$src/cmake/imported-symbols.txt" \
          -DNEEDS=libc.so.6,libm.so.6 -DFORMAT=elf64-littleaarch64 -DOBJDUMP="$objdump" \
          -P "$src/cmake/CheckImports.cmake" 2>&1)
  rc=$?
  missing=""
  for word in __memcpy_chk __printf_chk helper 'not libc.so.6,libm.so.6' 'not elf64-littleaarch64'; do
    tr -s ' \n' '  ' <<<"$out" | grep -q "$word" || missing+=" $word"
  done
  if [ $rc -eq 0 ] || [ -n "$missing" ] || [ -e "$work/fortified.so" ]; then
    echo "$out"
    bad "the import check passed or kept a fortified, self-interposable library of another row, or did not name:$missing"
  else
    echo "ok: the import check refuses and removes a fortified library of another row, naming its imports," \
         "self-bound calls, needs and format"
  fi
fi

build=$work/build
if ! env CFLAGS="-O2 -Wp,-D_FORTIFY_SOURCE=3" CXXFLAGS="-O2 -Wp,-D_FORTIFY_SOURCE=3" \
       "$cmake" -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF \
       -DTEA_VECTOR_FORMS=OFF "-DTEA_DEFAULT_KEY_FILE=$key" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
       >"$work/build.log" 2>&1 ||
   ! "$cmake" --build "$build" -j2 --verbose >>"$work/build.log" 2>&1; then
  tail -30 "$work/build.log"; bad "the library does not build with CFLAGS=\"-O2 -Wp,-D_FORTIFY_SOURCE=3\""
  exit 1
fi
lib=$build/$TEA_LIBRARY_FILE
grep -q -- '-Wp,-D_FORTIFY_SOURCE=3' "$work/build.log" ||
  bad "the packager's flags did not reach the compiler"
grep -q 'Checking the imports and exports of' "$work/build.log" || bad "the build did not check the library's imports"
chk=$("$readelf" --dyn-syms -W "$lib" | grep -oE '__[a-z0-9]+_chk\b' | sort -u | tr '\n' ' ')
[ -z "$chk" ] || bad "the fortified build imports $chk"
[ $fail -ne 0 ] || echo "ok: with -Wp,-D_FORTIFY_SOURCE=3 the library builds, its import check passes"

vector=$("$objdump" -d --no-show-raw-insn "$lib" | grep -cE '%[yz]mm[0-9]')
if [ "$vector" -ne 0 ]; then
  bad "TEA_VECTOR_FORMS=OFF left $vector instructions on YMM or ZMM registers in the library"
else
  echo "ok: TEA_VECTOR_FORMS=OFF: no instruction on YMM or ZMM registers"
fi
if "$cc" -O2 -o "$work/load" "$src/tests/support/load_known_answers.c" -ldl 2>"$work/cc.log" &&
   "$work/load" "$lib" >"$work/load.log" 2>&1; then
  echo "ok: the portable-only library gives the known answers"
else
  cat "$work/cc.log" "$work/load.log" 2>/dev/null; bad "the portable-only library fails the known answers"
fi

# The export check alone refuses: this good library, held to a version
# script that lacks one of its names or has one more, exports a name too
# many or one too few; each copy is refused, naming the name, and removed.
script=$src/cmake/exports.map
for case in "extra: tea_secret=/^ *tea_secret;$/d" "missing: tea_spare=s/^\( *\)main;$/&\n\1tea_spare;/"; do
  expected=${case%%=*} edit=${case#*=}
  sed "$edit" "$script" >"$work/exports.map"
  cp "$lib" "$work/exports-copy.so"
  out=$("$cmake" -DLIBRARY="$work/exports-copy.so" -DREADELF="$readelf" -DALLOWED="$src/cmake/imported-symbols.txt" \
          -DEXPORTS="$work/exports.map" -P "$src/cmake/CheckImports.cmake" 2>&1)
  rc=$?
  if [ $rc -eq 0 ] || [ -e "$work/exports-copy.so" ] ||
     ! tr -s ' \n' '  ' <<<"$out" | grep -q "does not export exactly the global names of .*$expected.*refused and removed"; then
    echo "$out"
    bad "the export check kept, or did not name, a library that a version script finds with $expected"
  else
    echo "ok: the export check refuses and removes a library with exports $expected"
  fi
done

# Fedora's default flags (redhat-rpm-config), which RHEL and openSUSE share
# in the parts that matter here: fortification in the -Wp, spelling,
# libstdc++'s assertions, and LTO, which together took the C++ runtime's
# terminate handler into the library. The parts that name Fedora's specs
# files (-specs=/usr/lib/rpm/redhat/redhat-hardened-cc1, -annobin-cc1,
# -hardened-ld, -package-notes) are left out: Debian has no such files, and
# they add -fPIE/-pie for programs, the annobin plugin and a package note.
fedora_cflags="-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe -Wall"
fedora_cflags+=" -Werror=format-security -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3 -Wp,-D_GLIBCXX_ASSERTIONS"
fedora_cflags+=" -fstack-protector-strong -m64 -mtune=generic -fasynchronous-unwind-tables"
fedora_cflags+=" -fstack-clash-protection -fcf-protection -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer"
fedora_ldflags="-Wl,-z,relro -Wl,--as-needed -Wl,-z,now -Wl,--build-id=sha1"
fedora=$work/fedora
if ! env CFLAGS="$fedora_cflags" CXXFLAGS="$fedora_cflags" LDFLAGS="$fedora_ldflags" \
       "$cmake" -S "$src" -B "$fedora" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF \
       "-DTEA_DEFAULT_KEY_FILE=$key" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
       >"$work/fedora.log" 2>&1 ||
   ! "$cmake" --build "$fedora" -j2 --verbose >>"$work/fedora.log" 2>&1; then
  tail -30 "$work/fedora.log"; bad "the library does not build with Fedora's default flags"
else
  grep -q -- '-Wp,-D_GLIBCXX_ASSERTIONS' "$work/fedora.log" || bad "Fedora's flags did not reach the compiler"
  needed=$("$readelf" -d "$fedora/$TEA_LIBRARY_FILE" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  if [ "$needed" != "libc.so.6 " ]; then
    bad "with Fedora's flags the library needs: $needed"
  elif ! grep -q 'Calling .* with the known answers' "$work/fedora.log"; then
    bad "the Fedora build did not call its library"
  else
    echo "ok: with Fedora's default flags the library builds, needs only libc.so.6 and gives the known answers"
  fi
fi

# Flags the build does not undo make a library the import check refuses:
# the message names the cause and the flags that asked for it, the library
# is gone from the build folder, and `cmake --install` installs no library.
# name | CFLAGS and CXXFLAGS | what the message must say (extended regex)
while IFS='|' read -r name flags said; do
  refused=$work/refused-$name
  env CFLAGS="$flags" CXXFLAGS="$flags" \
    "$cmake" -S "$src" -B "$refused" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF \
    "-DTEA_DEFAULT_KEY_FILE=$key" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >"$refused.log" 2>&1
  if "$cmake" --build "$refused" -j2 >>"$refused.log" 2>&1; then
    bad "a library built with $flags passed the import check"
  elif ! tr -s ' \n' '  ' <"$refused.log" | grep -qE -- "$said.* was refused and removed"; then
    tail -30 "$refused.log"; bad "the refusal of the library built with $flags did not say /$said/, or kept the library"
  elif [ -e "$refused/$TEA_LIBRARY_FILE" ]; then
    bad "the library built with $flags, refused, is still in the build folder"
  elif "$cmake" --install "$refused" --prefix "$refused-install" >"$refused-install.log" 2>&1 ||
       [ -n "$(find "$refused-install" -name "lib$TEA_LIBRARY.so*" 2>/dev/null)" ]; then
    cat "$refused-install.log"; bad "cmake --install succeeded, or installed a library, after the build refused it"
  else
    echo "ok: a library built with $name is refused, naming its flags, removed, and cmake --install fails"
  fi
done <<'CASES'
profiling|-O2 -pg|mcount: profiling.* asked for by -pg
libstdc++'s debug mode with LTO|-O2 -D_GLIBCXX_DEBUG -flto=auto -ffat-lto-objects|__assert_fail.*: libstdc\+\+'s checks[^;]*; asked for by [^;]*-D_GLIBCXX_DEBUG
CASES

# Control-flow integrity with Debian 12's clang, as a hardening packager
# asks for it: the build must leave out its own -fcf-protection, which
# these clang versions' CFI cannot take (cmake/CompileOptions.cmake), and
# call the library it made, whose long runs go through the tables of forms.
cfi_flags="-flto -fsanitize=cfi -fvisibility=hidden"
cfi=$work/cfi
if ! env CFLAGS="$cfi_flags" CXXFLAGS="$cfi_flags" LDFLAGS="-fuse-ld=lld" \
       "$cmake" -S "$src" -B "$cfi" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF \
       "-DTEA_DEFAULT_KEY_FILE=$key" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
       >"$work/cfi.log" 2>&1 ||
   ! "$cmake" --build "$cfi" -j2 --verbose >>"$work/cfi.log" 2>&1; then
  tail -30 "$work/cfi.log"; bad "the library does not build with clang-14 and $cfi_flags"
else
  grep -q -- '-fsanitize=cfi' "$work/cfi.log" || bad "the packager's CFI did not reach the compiler"
  grep -q 'the library is built without' "$work/cfi.log" || bad "the CFI build left no warning at configure"
  grep -E 'clang\+\+-14 .* -c ' "$work/cfi.log" | grep -q -- '-fcf-protection' &&
    bad "the build kept its -fcf-protection beside clang 14's CFI"
  grep -q 'Calling .* with the known answers' "$work/cfi.log" || bad "the CFI build did not call its library"
  if [ -x "$work/load" ] && "$work/load" "$cfi/$TEA_LIBRARY_FILE" >"$work/load.log" 2>&1; then
    echo "ok: clang 14 with $cfi_flags: the library builds without -fcf-protection and gives the known answers"
  else
    cat "$work/load.log"; bad "the clang 14 CFI library fails the known answers"
  fi
fi
exit $fail
