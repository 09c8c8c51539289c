#!/usr/bin/env bash
# Installs a built tree into a new prefix, checks what lands there, then
# builds and runs a small C program against it through find_package and
# through pkg-config. The prefix differs from the configured one, so both
# package descriptions must find their files relative to themselves.
# With STATIC = 1 (a build with TEA_BUILD_STATIC=ON) the static library is
# checked the same two ways: find_package's ::static target, and
# pkg-config --static with a fully static link.
# usage: check_install.sh CMAKE C_COMPILER BUILD_DIR STATIC
set -uo pipefail
cmake=$1
cc=$2
build=$3
static=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/check_lib.sh"
name=$TEA_LIBRARY
want_output="$KNOWN_TOKEN $KNOWN_PLAIN"

make_work
prefix=$work/prefix

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"; bad "cmake --install"; exit 1
fi
libdir=$(dirname "$(find "$prefix" -name "lib$name.so.*.*.*" | head -n1)")

for f in include/tea_codec.h "${libdir#"$prefix"/}/lib$name.so" "${libdir#"$prefix"/}/lib$name.so.1" \
         "${libdir#"$prefix"/}/cmake/$name/${name}Config.cmake" \
         "${libdir#"$prefix"/}/cmake/$name/${name}ConfigVersion.cmake" \
         "${libdir#"$prefix"/}/pkgconfig/$name.pc" share/java/$name.jar share/java/$name.pom \
         share/java/$name-sources.jar share/java/$name-javadoc.jar; do
  [ -e "$prefix/$f" ] || bad "not installed: $f"
done
soname=$(readelf -d "$libdir/lib$name.so" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "lib$name.so.1" ] || bad "installed library has SONAME '$soname', want lib$name.so.1"
[ $fail -ne 0 ] || echo "ok: header, versioned library, CMake package, pkg-config file, jar, pom, sources and javadoc jars installed"
[ "$static" = 1 ] || echo "skipped: the static library (the build has TEA_BUILD_STATIC=OFF)"
if [ "$static" = 1 ]; then
  archive=$libdir/lib$name.a
  if [ ! -f "$archive" ]; then
    bad "not installed: lib$name.a"
  elif nm -g --defined-only "$archive" | grep -qw main; then
    bad "lib$name.a defines main, which would clash with the program's own"
  else
    echo "ok: lib$name.a installed, without a main"
  fi
fi

# LINKED is shared (the program records lib$name.so.1) or static (it needs
# no shared copy of the library).
run_consumer() {
  local how=$1 exe=$2 linked=$3 got
  got=$(env -u LD_LIBRARY_PATH "$exe" 2>&1)
  if [ "$got" = "$want_output" ]; then
    echo "ok: a C program built through $how runs"
  else
    bad "the C program built through $how printed '$got', want '$want_output'"
  fi
  if [ "$linked" = shared ]; then
    readelf -d "$exe" | grep -q "NEEDED.*\[lib$name.so.1\]" || bad "the program built through $how does not record lib$name.so.1"
  elif readelf -d "$exe" | grep -q "NEEDED.*\[lib$name"; then
    bad "the program built through $how needs the shared library"
  fi
}

if "$cmake" -S "$here/consumer" -B "$work/by-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
     -DCMAKE_C_COMPILER="$cc" >"$work/cmake.log" 2>&1 &&
   "$cmake" --build "$work/by-cmake" >>"$work/cmake.log" 2>&1; then
  run_consumer find_package "$work/by-cmake/consumer" shared
  if [ "$static" = 1 ]; then
    if [ -x "$work/by-cmake/consumer_static" ]; then
      run_consumer "find_package's ::static target" "$work/by-cmake/consumer_static" static
    else
      bad "the package has no target $name::static"
    fi
  fi
else
  cat "$work/cmake.log"; bad "the C program does not build through find_package"
fi

export PKG_CONFIG_PATH=$libdir/pkgconfig
if flags=$(pkg-config --cflags --libs "$name" 2>&1) &&
   rpath=$(pkg-config --variable=libdir "$name") &&
   "$cc" -o "$work/by-pkg-config" "$here/../../examples/round_trip.c" $flags -Wl,-rpath,"$rpath" 2>"$work/cc.log"; then
  run_consumer pkg-config "$work/by-pkg-config" shared
else
  cat "$work/cc.log" 2>/dev/null; bad "the C program does not build through pkg-config: $flags"
fi
if [ "$static" = 1 ]; then
  if flags=$(pkg-config --static --cflags --libs "$name" 2>&1) &&
     "$cc" -static -o "$work/by-pkg-config-static" "$here/../../examples/round_trip.c" $flags 2>"$work/cc.log"; then
    run_consumer "pkg-config --static, linked with -static" "$work/by-pkg-config-static" static
    readelf -l "$work/by-pkg-config-static" | grep -q INTERP && bad "the -static program asks for a dynamic loader"
  else
    cat "$work/cc.log" 2>/dev/null; bad "the C program does not link statically through pkg-config --static: $flags"
  fi
fi
exit $fail
