#!/usr/bin/env bash
# Installs a Windows build with its static library into a new prefix and
# links examples/round_trip.c against the archive in each way
# docs/building.md gives, with a MinGW compiler as a consumer has it: a plain
# compile naming the archive, pkg-config --static, and find_package's
# ::static target through a toolchain file of the consumer's own; and a
# fortified program (round_trip.c with fortified_copy.c, -D_FORTIFY_SOURCE=2
# and the stack protector) that links libssp statically after the archive, in
# the usual order. Each program must import no DLL beyond the Windows row's needs
# in cmake/platforms.txt (no libssp DLL, no library DLL) and print the known
# token under wine. The fortified one must hold libssp's checked copy and two
# guards: libssp's __stack_chk_guard for its own code, the archive's own
# under the archive's name.
# usage: check_windows_archive.sh CMAKE BUILD_DIR WINE
set -uo pipefail
cmake=$1
build=$2
wine=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/check_lib.sh"
. "$here/../../scripts/platforms.sh"
name=$TEA_LIBRARY
cc=x86_64-w64-mingw32-gcc
objdump=x86_64-w64-mingw32-objdump
nm=x86_64-w64-mingw32-nm
skipped=77

if [ ! -f "$build/lib$name.a" ]; then
  echo "skipped: the build has no static library (configure with -DTEA_BUILD_STATIC=ON)"
  exit $skipped
fi
make_work
prefix=$work/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"; bad "cmake --install"; exit 1
fi
archive=$(find "$prefix" -name "lib$name.a" | head -n1)
[ -n "$archive" ] || { bad "not installed: lib$name.a"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$archive")/pkgconfig
consumer=$here/consumer

# Each way: a name, then the commands that make $work/<name>.exe.
link_plain() { "$cc" -I"$prefix/include" -o "$work/plain.exe" "$here/../../examples/round_trip.c" "$archive"; }
link_pkg_config() {
  "$cc" -o "$work/pkg_config.exe" "$here/../../examples/round_trip.c" $(pkg-config --static --cflags --libs "$name") -static
}
link_find_package() {
  "$cmake" -S "$consumer" -B "$work/by-cmake" --toolchain "$consumer/x86_64-w64-mingw32.cmake" \
           -DCMAKE_PREFIX_PATH="$prefix" &&
    "$cmake" --build "$work/by-cmake" --target consumer_static &&
    cp "$work/by-cmake/consumer_static.exe" "$work/find_package.exe"
}
link_fortified() {
  "$cc" -O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -I"$prefix/include" -o "$work/fortified.exe" \
        "$here/../../examples/round_trip.c" "$here/fortified_copy.c" "$archive" -lssp -static
}

want_output="$KNOWN_TOKEN $KNOWN_PLAIN"
windows_dlls=$(tea_platform_field win32-x86-64 needs) || {
  bad "no needs of the row win32-x86-64 in $TEA_PLATFORMS_FILE"; exit 1
}
windows_dlls=${windows_dlls//,/$'\n'}
for way in plain pkg_config find_package fortified; do
  if ! "link_$way" >"$work/$way.log" 2>&1; then
    cat "$work/$way.log"; bad "the program does not link through $way"; continue
  fi
  dlls=$("$objdump" -p "$work/$way.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
  foreign=$(tr ' ' '\n' <<<"$dlls" | sed '/^$/d' | grep -vxiF "$windows_dlls")
  [ -z "$foreign" ] || bad "the program linked through $way imports $foreign"
  got=$(env -u WINEPATH "$wine" "$work/$way.exe" 2>/dev/null | tr -d '\r')
  if [ "$got" = "$want_output" ]; then
    echo "ok: linked through $way, imports $dlls; prints $got"
  else
    bad "the program linked through $way printed '$got', want '$want_output'"
  fi
done

if [ -f "$work/fortified.exe" ]; then
  symbols=$("$nm" "$work/fortified.exe")
  for symbol in __strcpy_chk __stack_chk_guard ${name}_stack_chk_guard; do
    grep -qE " [A-Z] $symbol\$" <<<"$symbols" || bad "the fortified program holds no $symbol"
  done
  [ $fail -ne 0 ] || echo "ok: the fortified program's code keeps libssp's __stack_chk_guard, the archive's its own"
fi
exit $fail
