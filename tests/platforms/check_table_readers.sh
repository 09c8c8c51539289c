#!/usr/bin/env bash
# The readers of cmake/platforms.txt against the table itself: every field
# of every row, the last one included, read by its name through the shell
# reader (scripts/platforms.sh, both functions) and the CMake reader
# (cmake/PlatformTable.cmake, by name and by system and processor), must be
# the table's own words (table_words.sh, the table split on white space).
# The Java reader, which only a JVM runs, is held against the same words by
# PlatformNamesTest, to which tests/run_junit.sh hands them. Then, on copies
# of the scripts with a table that lacks a field or has a row of the wrong
# length, each script that reads it must fail and say why rather than go on
# without the table: setup.sh test and platforms (which would report their
# packages installed having installed none of the table's), test.sh --list
# and debian_jres.sh, and the CMake reader. apt-get is replaced by a
# stand-in that fails, so that no run here installs anything.
# usage: check_table_readers.sh SOURCE_DIR CMAKE
set -uo pipefail
src=$1
cmake=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../lib/check_lib.sh"
make_work

table="$src/cmake/platforms.txt"
"$here/table_words.sh" "$table" >"$work/want" || { bad "cannot read $table"; exit 1; }
mapfile -t fields < <(awk '/^#/ || NF == 0 { next } { for (i = 1; i <= NF; i++) print $i; exit }' "$table")
mapfile -t platforms < <(awk '$2 == "platform" { print $1 }' "$work/want")
if [ ${#fields[@]} -lt 2 ] || [ ${#platforms[@]} -lt 1 ]; then
  bad "no header or no rows in $table"; exit 1
fi
echo "table: ${#platforms[@]} rows of ${#fields[@]} fields, the last $(printf '%s\n' "${fields[@]}" | tail -n 1)"

# LABEL GOT [WANT]: the words a reader gave, against the table's.
compare() {
  if diff "${3:-$work/want}" "$2" >"$work/diff"; then
    echo "ok: $1 reads every field of every row as the table holds it"
  else
    bad "$1 reads other values than the table holds (< table, > $1):"
    cat "$work/diff"
  fi
}

# The shell reader: all rows of one field at a time, and one field of one row.
(
  . "$src/scripts/platforms.sh"
  mkdir "$work/by-field"
  for field in "${fields[@]}"; do
    tea_platform_fields platform "$field" >"$work/by-field/$field" || echo "failed: tea_platform_fields platform $field"
  done
  for platform in "${platforms[@]}"; do
    for field in "${fields[@]}"; do
      echo "$platform $field $(awk -v p="$platform" '$1 == p { print $2 }' "$work/by-field/$field")"
    done
  done
) >"$work/fields"
compare "tea_platform_fields" "$work/fields"
(
  . "$src/scripts/platforms.sh"
  for platform in "${platforms[@]}"; do
    for field in "${fields[@]}"; do
      echo "$platform $field $(tea_platform_field "$platform" "$field" || echo "failed")"
    done
  done
) >"$work/field"
compare "tea_platform_field" "$work/field"

# The CMake reader gives '-' as empty.
awk '$3 == "-" { $3 = "" } { print }' "$work/want" >"$work/want-cmake"
"$cmake" -DSOURCE_DIR="$src" -DPLATFORMS="$(IFS=';'; echo "${platforms[*]}")" \
  -DFIELDS="$(IFS=';'; echo "${fields[*]}")" -P "$here/print_table_rows.cmake" >"$work/cmake.log" 2>&1 ||
  bad "the CMake reader failed: $(tail -n 5 "$work/cmake.log")"
sed -n 's/^-- //p' "$work/cmake.log" | grep -v ' found-by-processor ' >"$work/cmake"
compare "tea_platform_row" "$work/cmake" "$work/want-cmake"
for platform in "${platforms[@]}"; do
  grep -qx -- "-- $platform found-by-processor $platform" "$work/cmake.log" ||
    bad "tea_platform_row by system and processor finds $(sed -n "s/^-- $platform found-by-processor //p" "$work/cmake.log") for $platform"
done
[ $fail -ne 0 ] || echo "ok: tea_platform_row finds each row by its system and processor"

# A copy of the scripts with a table changed by the awk program EDIT.
#   broken_copy NAME EDIT
broken_copy() {
  local copy="$work/$1"
  mkdir -p "$copy/cmake" "$copy/bin"
  cp -r "$src/scripts" "$copy/"
  cp "$src/cmake/PlatformTable.cmake" "$copy/cmake/"
  awk "$2" "$table" >"$copy/cmake/platforms.txt"
  cmp -s "$table" "$copy/cmake/platforms.txt" && bad "$1: the edit changed nothing in the table"
  printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt-get.calls"\nexit 1\n' "$copy" >"$copy/bin/apt-get"
  chmod +x "$copy/bin/apt-get"
}
last=${fields[${#fields[@]} - 1]}
rows_only='/^#/ || NF == 0 || !header++ { print; next }'
broken_copy "no-$last" '/^#/ || NF == 0 { print; next } !header++ { $NF = $NF "_renamed" } { print }'
broken_copy short-row "$rows_only !done++ { NF--; print; next } { print }"
broken_copy long-row "$rows_only !done++ { print \$0, \"extra\"; next } { print }"

# CASE COMMAND...: run in the copy of CASE, it must fail with a line that
# names the table's fault, and neither call apt-get nor claim success.
must_fail() {
  local case=$1 copy="$work/$1" status
  shift
  (cd "$copy" && PATH="$copy/bin:$PATH" TEA_ROOT="$copy" "$@") >"$copy/out" 2>&1
  status=$?
  if [ $status -eq 0 ]; then
    bad "$case: '$*' succeeded: $(tr '\n' ' ' <"$copy/out")"
  elif ! grep -qE "no field $last|fields, its header" "$copy/out"; then
    bad "$case: '$*' failed (status $status) without naming the table's fault: $(tr '\n' ' ' <"$copy/out")"
  elif grep -q 'packages are installed' "$copy/out" || [ -e "$copy/apt-get.calls" ]; then
    bad "$case: '$*' went on after the table failed: $(tr '\n' ' ' <"$copy/out")"
  else
    echo "ok: $case: '$*' fails: $(grep -m1 -E "no field|fields, its header" "$copy/out")"
  fi
  rm -f "$copy/apt-get.calls"
}
for case in "no-$last" short-row long-row; do
  must_fail "$case" bash scripts/setup.sh test
  must_fail "$case" bash scripts/setup.sh platforms linux-x86-64
done
for case in short-row long-row; do
  must_fail "$case" bash scripts/debian_jres.sh "$work/$case/jres"
  must_fail "$case" bash scripts/test.sh --list
done
for case in short-row long-row; do
  must_fail "$case" "$cmake" -DSOURCE_DIR="$work/$case" -DPLATFORMS="${platforms[0]}" -DFIELDS=platform \
    -P "$here/print_table_rows.cmake"
done
exit $fail
