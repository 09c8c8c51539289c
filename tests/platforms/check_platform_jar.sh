#!/usr/bin/env bash
# Checks the jar of scripts/build-platforms.sh: it holds exactly the three
# platform libraries, each for its own machine and passing check_library.sh;
# each loads into a C program of its platform (x86-64 natively, the ARM ones
# under qemu-user) and gives the known answers; and the command line, run
# with the x86-64 JVM and with an arm64 JVM under emulation, finds its own
# platform's library in the jar.
# usage: check_platform_jar.sh JAR HOST_JAVA ARM64_JAVA
set -uo pipefail
jar=$(readlink -f "$1")
host_java=$2
arm64_java=$(readlink -f "$3")
tests=$(cd "$(dirname "$0")/.." && pwd)
library=libalgorithmHttpIotEndDecMervon.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

(cd "$work" && jar --extract --file "$jar") || exit 1
libraries=$(cd "$work" && find . -name '*.so' | sed 's#^\./##' | LC_ALL=C sort | tr '\n' ' ')
want="linux-aarch64/$library linux-arm/$library linux-x86-64/$library "
[ "$libraries" = "$want" ] || bad "the jar holds '$libraries', want '$want'"

bash "$tests/jar/check_native_image.sh" jar "$jar" || fail=1

# folder | machine (readelf) | tool prefix | emulator
while IFS='|' read -r platform machine prefix emulator; do
  lib="$work/$platform/$library"
  [ -f "$lib" ] || continue
  echo "--- $platform"
  readelf -h "$lib" | grep -q "Machine: *$machine\$" || bad "$platform: not a $machine library"
  bash "$tests/check_library.sh" "$lib" "$tests/data/exported-symbols.txt" "$tests/../cmake/imported-symbols.txt" \
    "${prefix}objdump" || bad "$platform: check_library.sh"
  if "${prefix}gcc" -O2 -Wall -Wextra -Werror -o "$work/load-$platform" "$tests/support/load_known_answers.c" -ldl &&
     $emulator "$work/load-$platform" "$lib"; then
    echo "ok: $platform: the known answers through dlopen"
  else
    bad "$platform: the known answers through dlopen"
  fi
done <<'PLATFORMS'
linux-x86-64|Advanced Micro Devices X86-64||
linux-aarch64|AArch64|aarch64-linux-gnu-|qemu-aarch64 -L /usr/aarch64-linux-gnu
linux-arm|ARM|arm-linux-gnueabihf-|qemu-arm -L /usr/arm-linux-gnueabihf
PLATFORMS

# No library path: the loader must take its platform's copy out of the jar.
for java in "$host_java" "$arm64_java"; do
  arch=$(env -u LD_LIBRARY_PATH "$java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *os.arch = //p')
  token=$(env -u LD_LIBRARY_PATH "$java" -jar "$jar" encrypt 42 --key 1,2,3)
  plain=$(env -u LD_LIBRARY_PATH "$java" -jar "$jar" decrypt "$token" --key 1,2,3)
  if [ "$token" = sZl2jWFwgEI= ] && [ "$plain" = 0000002a00000000 ]; then
    echo "ok: java -jar on $arch: encrypt 42 gives $token, which decrypts back"
  else
    bad "java -jar on $arch: encrypt 42 gave '$token', decrypt '$plain'"
  fi
done
exit $fail
