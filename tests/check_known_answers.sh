#!/usr/bin/env bash
# The build's call of the library it made (cmake/KnownAnswers.cmake) refuses
# and removes what it must:
#   refusals  libraries with the real one's exports, each with one planted
#             fault (tests/support/altered_library.c): each is refused, with
#             the check that caught it named, and removed;
#   trap      a probe that traps after its first line (support/trapping_probe.c),
#             run RUNS times: the library is refused and removed every time,
#             also where the emulator reports the trap as status 0 (wine);
#             and once the same probe built to quit there with status 0,
#             which only the missing closing line can refuse;
#   paths     the good LIBRARY, copied into a folder whose name has CJK
#             characters and a space, passes; a file that is no library is
#             refused and removed as one the probe could not load, with the
#             loader's error, not as a library that answered wrong.
# RUN is the emulator as the build passes it ('|' between its words), or -
# for none.
# usage: check_known_answers.sh refusals CMAKE SOURCE_DIR PROBE RUN LIBRARY=EXPECTED_LINE...
#        check_known_answers.sh trap CMAKE SOURCE_DIR TRAPPING_PROBE RUN RUNS LIBRARY QUITTING_PROBE
#        check_known_answers.sh paths CMAKE SOURCE_DIR PROBE RUN LIBRARY
set -uo pipefail
part=$1 cmake=$2 src=$3 probe=$4 run=${5#-}
shift 5
. "$(dirname "$0")/lib/check_lib.sh"
make_work

# Runs KnownAnswers.cmake on a copy of $1 in the folder $2 ($work); the log
# is $work/log, the status its own.
call_copy() {
  local copy="${2:-$work}/$(basename "$1")"
  cp "$1" "$copy" || exit 1
  "$cmake" -DLIBRARY="$copy" -DPROBE="$probe" "-DRUN=$run" -P "$src/cmake/KnownAnswers.cmake" >"$work/log" 2>&1
  local status=$?
  refused_copy=$copy
  return $status
}

case $part in
refusals)
  for case in "$@"; do
    library=${case%%=*} expected=${case#*=}
    name=$(basename "$library")
    if call_copy "$library"; then
      cat "$work/log"; bad "$name: the known answers kept it"
    elif [ -e "$refused_copy" ]; then
      bad "$name: refused but not removed"
    elif ! grep -qF -- "FAIL: $expected" "$work/log"; then
      cat "$work/log"; bad "$name: refused, but not by the check \"$expected\""
    else
      echo "ok: $name is refused by \"$expected\" and removed"
    fi
  done
  ;;
trap)
  runs=$1 library=$2 quitting=$3
  status_zero=0
  # One wineserver for all the runs, rather than one started by each, kept
  # for 10 s after the last (-p alone, or "-p 10", keeps it for ever). Its
  # services start with the first program and keep that program's output
  # open while they live: a first program of their own, with no output to
  # keep, leaves the runs' output to the runs.
  if [ "$(basename "${run%%|*}")" = wine ] && command -v wineserver >/dev/null; then
    wineserver -p10
    "${run%%|*}" cmd /c exit </dev/null >/dev/null 2>&1 || true
  fi
  for ((i = 1; i <= runs; i++)); do
    if call_copy "$library"; then
      cat "$work/log"; bad "run $i: a library whose probe trapped was kept"
      break
    fi
    [ ! -e "$refused_copy" ] || { bad "run $i: refused but not removed"; break; }
    tr -s ' \n' '  ' <"$work/log" | grep -q '(exit: 0;' && status_zero=$((status_zero + 1))
  done
  [ $fail -ne 0 ] ||
    echo "ok: a probe that traps after its first line: refused and removed in $runs of $runs runs" \
         "(the emulator reported status 0 in $status_zero)"
  probe=$quitting
  if call_copy "$library"; then
    cat "$work/log"; bad "a library whose probe quit with status 0 before its closing line was kept"
  elif [ -e "$refused_copy" ]; then
    bad "a library whose probe quit before its closing line was refused but not removed"
  elif ! tr -s ' \n' '  ' <"$work/log" | grep -q "(exit: 0; the probe's output ends before its closing line)"; then
    cat "$work/log"; bad "a library whose probe quit with status 0 was refused for another reason"
  else
    echo "ok: a probe that quits with status 0 before its closing line: refused by that line alone, and removed"
  fi
  ;;
paths)
  library=$1
  # wine reads a program's arguments in the characters of the locale.
  export LC_ALL=C.UTF-8
  folder="$work/構建 ビルド"
  mkdir "$folder"
  if ! call_copy "$library" "$folder"; then
    cat "$work/log"; bad "the library, in a folder named in CJK characters, was refused"
  else
    echo "ok: the library passes from a folder named in CJK characters, with a space"
  fi
  suffix=$(basename "$library")
  not_library="$work/not-a-library.${suffix#*.}"
  printf 'no library\n' >"$not_library"
  if call_copy "$not_library" "$folder"; then
    cat "$work/log"; bad "a file that is no library passed"
  elif [ -e "$refused_copy" ]; then
    bad "a file that is no library was refused but not removed"
  elif ! tr -s ' \n' '  ' <"$work/log" | grep -q "could not call .* cannot load the library: .*[a-z0-9]" ||
       grep -q "compiler's flags" "$work/log"; then
    cat "$work/log"; bad "a file that is no library was refused, but not as one the probe could not load"
  else
    echo "ok: a file that is no library: refused as one the probe could not load ($(grep -o 'cannot load the library: .*' "$work/log" | head -1 | cut -c1-160)), and removed"
  fi
  ;;
*) echo "usage: see the head of $0" >&2; exit 2 ;;
esac
exit $fail
