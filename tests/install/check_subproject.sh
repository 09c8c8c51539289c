#!/usr/bin/env bash
# Builds a small C program with the library as a subproject of its build
# (add_subdirectory or FetchContent with a local SOURCE_DIR) and runs it.
# The parent leaves its build type empty: the library must not force it.
# A second program links the static library (TEA_BUILD_STATIC=ON).
# FetchContent builds the library alone, without Java tools.
# usage: check_subproject.sh CMAKE C_COMPILER CXX_COMPILER SOURCE_DIR KEY_FILE add_subdirectory|FetchContent
set -uo pipefail
cmake=$1 cc=$2 cxx=$3 src=$4 key=$5 how=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/check_lib.sh"
want_output="$KNOWN_TOKEN $KNOWN_PLAIN"

make_work
args=("-DTEA_HOW=$how" "-DTEA_SOURCE_DIR=$src" "-DTEA_DEFAULT_KEY_FILE=$key" -DTEA_BUILD_STATIC=ON
      "-DCMAKE_C_COMPILER=$cc" "-DCMAKE_CXX_COMPILER=$cxx")
if [ "$how" = FetchContent ]; then
  args+=(-DTEA_BUILD_JAVA=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Java=ON)
fi
if ! "$cmake" -S "$here/subproject" -B "$work/build" "${args[@]}" >"$work/log" 2>&1 ||
   ! "$cmake" --build "$work/build" -j2 >>"$work/log" 2>&1; then
  tail -30 "$work/log"; bad "the program does not build with the library through $how"; exit 1
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$work/build/CMakeCache.txt")
[ -z "$build_type" ] || bad "the parent's CMAKE_BUILD_TYPE became '$build_type'"
for program in consumer consumer_static; do
  exe=$work/build/$program
  if [ ! -x "$exe" ]; then
    bad "no $program: the library's target for it is missing through $how"; continue
  fi
  got=$(env -u LD_LIBRARY_PATH "$exe" 2>&1)
  if [ "$got" = "$want_output" ]; then
    echo "ok: $program, a C program built with the library through $how, runs"
  else
    bad "$program built through $how printed '$got', want '$want_output'"
  fi
done
if [ -x "$work/build/consumer_static" ] &&
   readelf -d "$work/build/consumer_static" | grep -q "NEEDED.*\[lib$TEA_LIBRARY"; then
  bad "consumer_static, linked with the ::static target, needs the shared library"
fi
exit $fail
