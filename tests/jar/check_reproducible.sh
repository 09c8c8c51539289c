#!/usr/bin/env bash
# Builds the project afresh in another folder, in another time zone, under
# another umask and at a later time, and checks that the jar, its sources and
# javadoc jars and its pom, the library and (where the build under test has
# it) the static archive come out byte for byte as in the build under test:
# nothing of the folder, the time or the file system's order may reach them.
# usage: check_reproducible.sh CMAKE SOURCE_DIR BUILD_DIR BUILD_TYPE C_COMPILER CXX_COMPILER KEY_FILE GROUP_ID [SOURCE_DATE_EPOCH]
set -uo pipefail
cmake=$1 source_dir=$2 build=$3 build_type=$4 cc=$5 cxx=$6 key_file=$7 group_id=$8 epoch=${9:-}
. "$(dirname "$0")/../lib/check_lib.sh"
name=$TEA_LIBRARY

make_work
other=$work/another/build-folder-of-a-different-length

# The build under test took SOURCE_DATE_EPOCH from its configure step only.
if [ -n "$epoch" ]; then export SOURCE_DATE_EPOCH=$epoch; else unset SOURCE_DATE_EPOCH; fi
if ! (umask 077
       TZ=KIR-14 "$cmake" -S "$source_dir" -B "$other" -DCMAKE_BUILD_TYPE="$build_type" \
         -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DTEA_BUILD_TESTS=OFF -DTEA_BUILD_STATIC=ON \
         -DTEA_DEFAULT_KEY_FILE="$key_file" -DTEA_MAVEN_GROUP_ID="$group_id" &&
       TZ=KIR-14 "$cmake" --build "$other" -j2) >"$work/build.log" 2>&1; then
  cat "$work/build.log"; bad "the second build"; exit 1
fi

for file in "$name.jar" "$name-sources.jar" "$name-javadoc.jar" "$name.pom" "$TEA_LIBRARY_FILE" "lib$name.a"; do
  [ "$file" != "lib$name.a" ] || [ -e "$build/$file" ] || continue
  if cmp "$build/$file" "$other/$file"; then
    echo "ok: $file is the same bytes from another build folder"
  else
    bad "$file differs between $build and $other"
  fi
done
exit $fail
