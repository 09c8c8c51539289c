#!/usr/bin/env bash
# Checks the jar of scripts/build-platforms.sh against cmake/platforms.txt:
# it holds exactly one library for each row, in the row's folder under the
# row's file name with its SHA-256 beside it, each passing check_library.sh for its row; each loads into
# a C program of its platform (x86-64 Linux natively, the others under the
# row's emulator: qemu-user or wine) and gives the known answers, or, for
# macOS and arm64 Windows, whose programs nothing here runs, is called under
# the CPU emulator of tests/emulated/; and the command line, run with the
# x86-64 JVM and with each JVM of another
# platform given (Debian's JREs under qemu-user), finds its own platform's
# library in the jar; its Maven coordinates are those without a classifier.
# usage: check_platform_jar.sh JAR HOST_JAVA [PLATFORM=JAVA]...
set -uo pipefail
jar=$(readlink -f "$1")
host_java=$2
shift 2
tests=$(cd "$(dirname "$0")/.." && pwd)
. "$tests/lib/check_lib.sh"
. "$tests/../scripts/platforms.sh"
make_work

(cd "$work" && jar --extract --file "$jar") || exit 1
libraries=$(cd "$work" && find . -name '*.so' -o -name '*.dll' -o -name '*.dylib' | sed 's#^\./##' | LC_ALL=C sort | tr '\n' ' ')
rows=$(tea_platform_fields platform system triple emulator library) || exit 1
want=$(awk '{ print $1 "/" $5 }' <<<"$rows" | LC_ALL=C sort | tr '\n' ' ')
[ "$libraries" = "$want" ] || bad "the jar holds '$libraries', want '$want'"
# Beside each library its SHA-256, by which the loader names and checks its cached copy.
for library in $libraries; do
  [ "$(cat "$work/$library.sha256" 2>/dev/null)" = "$(sha256sum <"$work/$library" | cut -d' ' -f1)" ] ||
    bad "$library.sha256 is not the SHA-256 of $library"
done

bash "$tests/jar/check_native_image.sh" jar "$jar" || fail=1

# Maven's artifact without a classifier: a jar of one platform has its own.
properties=$(cat "$work"/META-INF/maven/*/"$TEA_LIBRARY"/pom.properties 2>/dev/null)
if grep -q '^artifactId=' <<<"$properties" && ! grep -q '^classifier=' <<<"$properties"; then
  echo "ok: the jar's Maven coordinates carry no classifier"
else
  bad "the jar's pom.properties: $properties"
fi

while read -r platform system triple emulator library; do
  lib="$work/$platform/$library"
  [ -f "$lib" ] || continue
  echo "--- $platform"
  objdump=$triple-objdump
  [ "$emulator" != unicorn ] || objdump=llvm-objdump-14
  bash "$tests/check_library.sh" "$lib" "$platform" "$tests/data/exported-symbols.txt" \
    "$tests/../cmake/imported-symbols.txt" "$objdump" </dev/null || bad "$platform: check_library.sh"
  # No program of these systems runs here: the library is called under the
  # CPU emulator instead.
  if [ "$emulator" = unicorn ]; then
    jni_h="$(dirname "$(dirname "$(readlink -f "$host_java")")")/include/jni.h"
    if /usr/bin/python3 "$tests/emulated/call_library.py" --cases 200 "$lib" "$jni_h" </dev/null >"$work/emulated.log"; then
      echo "ok: $platform: the known answers under the CPU emulator"
    else
      cat "$work/emulated.log"; bad "$platform: the known answers under the CPU emulator"
    fi
    continue
  fi
  case $emulator in
    -) run=() ;;
    qemu-*) run=("$emulator" -L "/usr/$triple") ;;
    *) run=("$emulator") ;;
  esac
  loader="$work/load-$platform" libs=(-ldl)
  if [ "$system" = Windows ]; then loader+=.exe libs=(-municode); fi
  if "$triple-gcc" -O2 -Wall -Wextra -Werror -o "$loader" "$tests/support/load_known_answers.c" "${libs[@]}" &&
     "${run[@]}" "$loader" "$lib" </dev/null; then
    echo "ok: $platform: the known answers through the system's loader"
  else
    bad "$platform: the known answers through the system's loader"
  fi
done <<<"$rows"

# No library path: the loader must take its platform's copy out of the jar,
# whose default key is the one whose check value the manifest carries, as
# every library of the jar is built with the same key.
check_value=$(tr -d '\r' <"$work/META-INF/MANIFEST.MF" | sed -n 's/^Default-Key-Check-Value: //p')
for java in "$host_java" "${@#*=}"; do
  [ -n "$java" ] || continue
  arch=$(env -u LD_LIBRARY_PATH "$java" -XshowSettings:properties -version 2>&1 | sed -n 's/^ *os.arch = //p')
  token=$(env -u LD_LIBRARY_PATH "$java" -jar "$jar" encrypt 42 --key 1,2,3)
  plain=$(env -u LD_LIBRARY_PATH "$java" -jar "$jar" decrypt "$token" --key 1,2,3)
  key=$(env -u LD_LIBRARY_PATH "$java" -jar "$jar" --version 2>&1 | sed -n '2p')
  if [ "$token" = "$KNOWN_TOKEN" ] && [ "$plain" = "$KNOWN_PLAIN 42" ] && [ -n "$check_value" ] &&
     [ "$key" = "default key check value: $check_value" ]; then
    echo "ok: java -jar on $arch: encrypt 42 gives $token, which decrypts back, under the manifest's default key"
  else
    bad "java -jar on $arch: encrypt 42 gave '$token', decrypt '$plain'; --version said '$key', the manifest's check value is '$check_value'"
  fi
done
exit $fail
