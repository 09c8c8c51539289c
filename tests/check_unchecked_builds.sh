#!/usr/bin/env bash
# What the build keeps of a library or archive that no check has passed
# (cmake/CheckedName.cmake, cmake/UncalledLibrary.cmake):
#   killed     with each generator, a build killed (SIGKILL, the whole
#              process group) while the known answers run leaves no library
#              under its final name; the next build calls it again and
#              refuses it when its probe fails, after which `cmake --install`
#              fails leaving nothing in the prefix; the build after calls it
#              again and keeps it, and the one after that has nothing to do.
#              The probe runs through the build's emulator word
#              (CMAKE_CROSSCOMPILING_EMULATOR, honoured in a native build),
#              here a script that waits, fails or runs the probe.
#   archive    a parent project (tests/install/subproject, add_subdirectory)
#              whose archiver plants a fault in the static archive (TEA and
#              its inverse swapped in every member) builds no program: the
#              archive is called, refused and removed, also when the build
#              asks for the archive's target alone.
#   windows_install  the Windows row's DLL and archive, refused (a probe
#              runner in wine's place that fails), leave cmake --install
#              failing with nothing in the prefix, no import library either.
#   uncalled   a cross build (linux-aarch64) whose emulator is not found
#              warns at configure and at the end of the build and lists its
#              library in TEA_UNCALLED_TARGETS; scripts/build-platforms.sh,
#              with no qemu or wine on the PATH, packs nothing and names
#              every row it could not call. Skipped (status 77) where the
#              rows' compilers and emulators are not all installed.
# usage: check_unchecked_builds.sh killed|archive|windows_install|uncalled CMAKE C_COMPILER CXX_COMPILER SOURCE_DIR KEY_FILE
set -uo pipefail
part=$1 cmake=$2 cc=$3 cxx=$4 src=$5 key=$6
. "$(dirname "$0")/lib/check_lib.sh"
make_work
final=lib$TEA_LIBRARY.so.1.0.0
base_args=(-DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF "-DTEA_DEFAULT_KEY_FILE=$key"
           "-DCMAKE_C_COMPILER=$cc" "-DCMAKE_CXX_COMPILER=$cxx")

# Runs a build in a process group of its own, to be killed whole.
build_in_group() { setsid "$cmake" --build "$1" -j2 >"$2" 2>&1 & group=$!; }

# Whether `cmake --install` of BUILD into PREFIX succeeds or leaves any file
# there; what it printed and left are shown when it does.
install_leaves_something() {
  local build=$1 prefix=$2
  if "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
     [ -n "$(find "$prefix" ! -type d 2>/dev/null)" ]; then
    cat "$prefix.log"; find "$prefix" ! -type d 2>/dev/null
    return 0
  fi
  return 1
}

killed() {
  local generator=$1 build=$work/$2 run=$work/run-$2
  # The probe's runner: waits while $run.wait exists, fails while $run.fail
  # does, else runs the probe; each call leaves a line in $run.calls.
  cat >"$run" <<EOF
#!/bin/sh
echo "\$2" >>"$run.calls"
if [ -e "$run.wait" ]; then touch "$run.waiting"; exec sleep 600; fi
if [ -e "$run.fail" ]; then echo "a probe that fails"; exit 1; fi
exec "\$@"
EOF
  chmod +x "$run"
  if ! "$cmake" -S "$src" -B "$build" -G "$generator" "${base_args[@]}" "-DCMAKE_CROSSCOMPILING_EMULATOR=$run" \
       >"$build.log" 2>&1; then
    cat "$build.log"; bad "$generator: the build does not configure"; return
  fi
  touch "$run.wait"
  build_in_group "$build" "$build.log"
  for ((i = 0; i < 600; i++)); do [ ! -e "$run.waiting" ] || break; sleep 0.5; done
  if [ ! -e "$run.waiting" ]; then
    kill -KILL -- "-$group" 2>/dev/null; wait "$group"
    tail -20 "$build.log"; bad "$generator: the known answers never ran"; return
  fi
  kill -KILL -- "-$group"
  wait "$group" 2>/dev/null
  rm -f "$run.wait" "$run.calls"
  [ ! -e "$build/$final" ] || bad "$generator: a build killed during the known answers left $final"

  touch "$run.fail"
  if "$cmake" --build "$build" -j2 >"$build.log" 2>&1; then
    bad "$generator: after the kill, a library whose probe fails was kept"
  elif ! grep -q "$final" "$run.calls" 2>/dev/null; then
    tail -20 "$build.log"; bad "$generator: the build after the kill did not call the library"
  elif ! tr -s ' \n' '  ' <"$build.log" | grep -q "was refused and removed" || [ -e "$build/$final" ]; then
    tail -20 "$build.log"; bad "$generator: after the kill, the library whose probe failed was not refused and removed"
  elif install_leaves_something "$build" "$build-prefix"; then
    bad "$generator: cmake --install of a refused library succeeded, or left files in the prefix"
  else
    echo "ok: $generator: killed during its known answers, the build leaves no $final; the next build calls" \
         "it, refuses and removes it, and cmake --install then fails leaving nothing"
  fi

  rm -f "$run.fail" "$run.calls"
  if ! "$cmake" --build "$build" -j2 >"$build.log" 2>&1; then
    tail -20 "$build.log"; bad "$generator: the build with a probe that passes fails"
  elif ! grep -q "$final" "$run.calls" 2>/dev/null || [ ! -f "$build/$final" ]; then
    bad "$generator: the build with a probe that passes did not call the library, or left no $final"
  elif rm -f "$run.calls" && "$cmake" --build "$build" -j2 >"$build.log" 2>&1 && [ ! -e "$run.calls" ]; then
    echo "ok: $generator: the next build calls the library again and keeps it; the one after has nothing to call"
  else
    tail -20 "$build.log"; bad "$generator: a build after the library passed called it again, or failed"
  fi
}

case $part in
killed)
  killed "Unix Makefiles" make
  if command -v ninja >/dev/null; then
    killed Ninja ninja
  else
    bad "no ninja: bash scripts/setup.sh host-test installs it"
  fi
  ;;
archive)
  # ar qc makes the archive in both generators' rules; objcopy then swaps
  # the names of TEA and its inverse in every member.
  cat >"$work/planting-ar" <<EOF
#!/bin/sh
ar "\$@" || exit
[ "\$1" != qc ] || objcopy --redefine-sym tea_encrypt=tea_decrypt --redefine-sym tea_decrypt=tea_encrypt "\$2"
EOF
  chmod +x "$work/planting-ar"
  parent=$work/parent
  archive=$parent/$TEA_LIBRARY/lib$TEA_LIBRARY.a
  "$cmake" -S "$src/tests/install/subproject" -B "$parent" -DTEA_HOW=add_subdirectory "-DTEA_SOURCE_DIR=$src" \
    -DTEA_BUILD_STATIC=ON "${base_args[@]}" "-DCMAKE_AR=$work/planting-ar" >"$parent.log" 2>&1
  for target in all ${TEA_LIBRARY}_static; do
    if "$cmake" --build "$parent" -j2 --target "$target" >"$parent.log" 2>&1; then
      bad "the parent's build of $target succeeded with an archive that swaps TEA and its inverse"
    elif ! tr -s ' \n' '  ' <"$parent.log" |
         grep -q "Calling the static $TEA_LIBRARY with the known answers.*FAIL: the number 42.*lib$TEA_LIBRARY.a was refused and removed"; then
      tail -30 "$parent.log"; bad "the parent's build of $target did not call, refuse and remove the archive"
    elif [ -e "$archive" ] || [ -e "$parent/consumer_static" ]; then
      bad "the parent's build of $target left the refused archive or a program linked with it"
    else
      echo "ok: a parent project's build of $target calls the archive with a planted fault, refuses and removes it, and links no program"
    fi
  done
  ;;
windows_install)
  printf '#!/bin/sh\necho "a probe that fails"\nexit 1\n' >"$work/failing-run"
  chmod +x "$work/failing-run"
  windows=$work/windows
  "$cmake" -S "$src" -B "$windows" --toolchain "$src/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    "-DTEA_CROSS_WINE=$work/failing-run" -DTEA_BUILD_STATIC=ON "${base_args[@]}" >"$windows.log" 2>&1
  "$cmake" --build "$windows" -j2 >>"$windows.log" 2>&1
  status=$?
  left=$(find "$windows" -maxdepth 1 \( -name "*$TEA_LIBRARY*.dll*" -o -name "lib$TEA_LIBRARY.a" \) | tr '\n' ' ')
  if [ $status -eq 0 ]; then
    bad "the Windows build kept a DLL or archive whose probe failed"
  elif [ -n "$left" ]; then
    bad "the refused Windows build left $left"
  elif install_leaves_something "$windows" "$windows-prefix"; then
    bad "cmake --install of the refused Windows build succeeded, or left files in the prefix"
  else
    echo "ok: the Windows DLL and archive, refused, leave nothing under their names, and cmake --install" \
         "fails leaving nothing in the prefix"
  fi
  ;;
uncalled)
  # Both halves need every row's compilers and emulators installed (the
  # script would install the missing ones): a machine set up for the host's
  # tests alone skips this part.
  missing=$(TEA_ROOT=$src && . "$src/scripts/setup.sh" &&
            tea_missing_packages $(tea_platform_packages "compiler emulator") | tr '\n' ' ')
  if [ -n "$missing" ]; then
    echo "skipped: bash scripts/setup.sh platforms would install $missing"
    exit 77
  fi
  cross=$work/cross
  if ! "$cmake" -S "$src" -B "$cross" --toolchain "$src/cmake/toolchains/aarch64-linux-gnu.cmake" \
       -DTEA_CROSS_QEMU=OFF -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_JAVA=OFF -DTEA_BUILD_TESTS=OFF \
       "-DTEA_DEFAULT_KEY_FILE=$key" >"$cross.out" 2>"$cross.err" ||
     ! "$cmake" --build "$cross" -j2 >"$cross.build" 2>&1; then
    cat "$cross.err"; tail -20 "$cross.build"; bad "the cross build without its emulator does not build"
  elif ! tr -s ' \n' '  ' <"$cross.err" | grep -q "CMake Warning.*$TEA_LIBRARY is not called after linking: no emulator"; then
    cat "$cross.err"; bad "configure did not warn on its standard error that the library is not called"
  elif ! tail -3 "$cross.build" | grep -q "WARNING: $TEA_LIBRARY is not called after linking: .*unchecked"; then
    tail -5 "$cross.build"; bad "the build did not end with the warning that the library is unchecked"
  elif ! grep -qx "TEA_UNCALLED_TARGETS:INTERNAL=$TEA_LIBRARY" "$cross/CMakeCache.txt"; then
    bad "the cache does not list the library as uncalled"
  else
    echo "ok: a cross build without its emulator warns at configure and at its end, and lists its library as uncalled"
  fi
  # A PATH with everything of /usr/bin but the emulators.
  mkdir "$work/bin"
  for tool in /usr/bin/*; do
    case ${tool##*/} in qemu-* | wine*) ;; *) ln -s "$tool" "$work/bin/" ;; esac
  done
  out=$(cd "$src" && PATH=$work/bin timeout 300 bash scripts/build-platforms.sh --output "$work/platforms.jar" 2>&1)
  rc=$?
  missing=""
  for row in linux-aarch64 linux-arm linux-s390x linux-ppc64le linux-riscv64 win32-x86-64; do
    grep -q "$row" <<<"$out" || missing+=" $row"
  done
  if [ $rc -eq 0 ] || [ -e "$work/platforms.jar" ] || [ -n "$missing" ]; then
    echo "$out" | tail -20
    bad "build-platforms.sh without qemu and wine ended with $rc, or packed a jar, or did not name:$missing"
  else
    echo "ok: build-platforms.sh without qemu and wine packs nothing and names every row it cannot call"
  fi
  ;;
*) echo "usage: see the head of $0" >&2; exit 2 ;;
esac
exit $fail
