#!/usr/bin/env bash
# Configures the project with good and bad default-key settings: configure must
# stop with a clear message on a bad one, and never echo the key's value. Then
# builds once to check that the library follows the key file's contents.
# usage: check_key_setting.sh SOURCE_DIR WORK_DIR C_COMPILER
set -uo pipefail
src=$(cd "$1" && pwd)
work=$2
cc=$3
rm -rf "$work" && mkdir -p "$work"
. "$(dirname "$0")/lib/check_lib.sh"

# Values that would stand out in any output; they are no real keys. Their
# check values were worked out with a separate TEA implementation.
good=0f1e2d3c4b5a69788796a5b4c3d2e1f0 good_check="The default key's check value: 2bf561"
other=a1b2c3d4e5f60718293a4b5c6d7e8f90 other_check="The default key's check value: 22b568"

leaks_key() {  # text: true when it holds either value or a part of one
  local secret
  for secret in "$good" "${good:0:16}" "${good:16}" "$other" "${other:0:16}" "${other:16}"; do
    grep -qi -- "$secret" <<<"$1" && return 0
  done
  return 1
}

configure() {  # name, expected outcome (ok|fail), expected message, cmake args...
  local name=$1 outcome=$2 message=$3; shift 3
  local out rc
  out=$(cmake -S "$src" -B "$work/$name" -DTEA_BUILD_TESTS=OFF "$@" 2>&1); rc=$?
  if [ "$outcome" = ok ] && [ $rc -ne 0 ]; then
    bad "$name: configure failed"; echo "$out" | tail -5; return 1
  fi
  if [ "$outcome" = fail ] && [ $rc -eq 0 ]; then
    bad "$name: configure accepted a bad setting"; return 1
  fi
  if [ -n "$message" ] && ! grep -q -- "$message" <<<"$out"; then
    bad "$name: no message matching '$message'"; echo "$out" | tail -5; return 1
  fi
  if leaks_key "$out"; then bad "$name: configure printed the key value"; return 1; fi
  echo "ok   $name"
}

printf '  %s\n%s \n' "${good:0:16}" "${good:16}" > "$work/key-spaced.txt"
printf '%s\n' "${good:0:31}" > "$work/key-short.txt"
printf '%s\0%s\n' "${good:0:16}" "${good:16}" > "$work/key-nul.txt"
printf '%s\0\n' "$good" > "$work/key-trailing-nul.txt"
printf '\xef\xbb\xbf%s\n' "$good" > "$work/key-bom.txt"
printf '%s\f\n' "$good" > "$work/key-form-feed.txt"
{ printf '%s\n' "$good"; head -c 5000 /dev/zero | tr '\0' ' '; } > "$work/key-long.txt"
# A folder whose name holds every character CMake treats specially: the list
# separator, escapes, variable and generator-expression references, quotes,
# a comment sign, bracket-argument and configure_file markers.
odd="$work/key dir;a\\b\$c\${d}\"e\"#f[[g]](h)@i@\$<0:j>"
mkdir -p "$odd"
cp "$work/key-spaced.txt" "$odd/key-spaced.txt"

# name                 outcome message                          cmake arguments
configure no-setting        fail "No default cipher key"
configure inline            ok   "$good_check"                  "-DTEA_DEFAULT_KEY=$good"
configure file-with-spaces  ok   "$good_check"                  "-DTEA_DEFAULT_KEY_FILE=$work/key-spaced.txt"
configure file-in-odd-path  ok   ""                             "-DTEA_DEFAULT_KEY_FILE=$odd/key-spaced.txt"
configure too-short         fail "exactly 32 hex digits"        "-DTEA_DEFAULT_KEY=${good:0:31}"
configure too-long          fail "exactly 32 hex digits"        "-DTEA_DEFAULT_KEY=${good}00"
configure not-hex           fail "exactly 32 hex digits"        "-DTEA_DEFAULT_KEY=${good:0:30}zz"
configure short-file        fail "exactly 32 hex digits"        "-DTEA_DEFAULT_KEY_FILE=$work/key-short.txt"
configure nul-in-file       fail "only hex digits and white"    "-DTEA_DEFAULT_KEY_FILE=$work/key-nul.txt"
configure nul-after-key     fail "only hex digits and white"    "-DTEA_DEFAULT_KEY_FILE=$work/key-trailing-nul.txt"
configure byte-order-mark   fail "only hex digits and white"    "-DTEA_DEFAULT_KEY_FILE=$work/key-bom.txt"
configure form-feed         fail "only hex digits and white"    "-DTEA_DEFAULT_KEY_FILE=$work/key-form-feed.txt"
configure long-file         fail "longer than 4096 bytes"       "-DTEA_DEFAULT_KEY_FILE=$work/key-long.txt"
configure endless-file      fail "longer than 4096 bytes"       "-DTEA_DEFAULT_KEY_FILE=/dev/zero"
configure missing-file      fail "names no readable file"       "-DTEA_DEFAULT_KEY_FILE=$work/nowhere.txt"
configure digits-as-file    fail "names no readable file"       "-DTEA_DEFAULT_KEY_FILE=$good"
configure path-as-digits    fail "exactly 32 hex digits"        "-DTEA_DEFAULT_KEY=$work/key-spaced.txt"
configure both              fail "only one of"                  "-DTEA_DEFAULT_KEY=$good" "-DTEA_DEFAULT_KEY_FILE=$work/key-spaced.txt"
configure inline-tests-on   ok   ""                             "-DTEA_DEFAULT_KEY=$good" -DTEA_BUILD_TESTS=ON
configure file-tests-on     ok   ""                             "-DTEA_DEFAULT_KEY_FILE=$work/key-spaced.txt" -DTEA_BUILD_TESTS=ON

# A relative key file is taken from the folder cmake runs in, typed or not,
# and the tests read the same key as the library.
for typed in "" ":FILEPATH"; do
  name=relative-file${typed:+-typed}
  (cd "$work" && configure "$name" ok "" "-DTEA_DEFAULT_KEY_FILE$typed=key-spaced.txt" -DTEA_BUILD_TESTS=ON)
  [ $? -eq 0 ] || fail=1
  if [ "$(sed -n 's/^TEA_DEFAULT_KEY_FILE:FILEPATH=//p' "$work/$name/CMakeCache.txt")" != "$work/key-spaced.txt" ]; then
    bad "$name: the relative key file was not resolved against the working folder"
  fi
done

# Without Java: finding it starts a JVM, and no JVM starts with this folder
# as its working folder.
(cd "$odd" && configure relative-odd-path ok "" "-DTEA_DEFAULT_KEY_FILE=key-spaced.txt" -DTEA_BUILD_JAVA=OFF) || fail=1
if [ "$(sed -n 's/^TEA_DEFAULT_KEY_FILE:FILEPATH=//p' "$work/relative-odd-path/CMakeCache.txt")" != "$odd/key-spaced.txt" ]; then
  bad "relative-odd-path: the key file's path did not stay as given"
fi

# An in-source build would write the generated key into the source tree.
mkdir "$work/in-source"
git -C "$src" ls-files -z | (cd "$src" && xargs -0 tar -cf - --) | tar -xf - -C "$work/in-source"
out=$(cmake -S "$work/in-source" -B "$work/in-source" -DTEA_BUILD_TESTS=OFF \
        "-DTEA_DEFAULT_KEY_FILE=$work/key-spaced.txt" 2>&1)
if [ $? -eq 0 ] || ! grep -q "folder of its own" <<<"$out"; then
  bad "in-source: configure did not refuse an in-source build"
else
  echo "ok   in-source"
fi
[ ! -e "$work/in-source/generated" ] || { bad "in-source: a generated key landed in the source tree"; }

# The build: the generated files hold the key in order, owner-only; the
# library follows the key file's contents, whatever its timestamp; and an
# unchanged key rebuilds nothing. The key file lies in the odd folder, so the
# build's own reading of it sees the path as given too.
build=$work/build
key=$odd/key.txt
printf '%s\n' "$good" > "$key"
lib=$build/$TEA_LIBRARY_FILE
probe=$work/key_probe
"$cc" -o "$probe" "$(dirname "$0")/key_probe.c" -ldl || { bad "key_probe does not build"; exit 1; }

build_quietly() {  # sets built to the build's output
  built=$(cmake --build "$build" 2>&1) || { echo "$built" | tail -20; bad "build"; return 1; }
  if leaks_key "$built"; then bad "the build printed the key value"; fi
}
if cmake -S "$src" -B "$build" -DTEA_BUILD_TESTS=OFF -DTEA_BUILD_JAVA=OFF "-DTEA_DEFAULT_KEY_FILE=$key" >/dev/null &&
   build_quietly; then
  expected=$(sed 's/\(..\)/0x\1,/g' <<<"$good")
  [ "$(tr -d '\n' < "$build/generated/default_key.inc")" = "$expected" ] ||
    { bad "the key file's digits did not become the key bytes in order"; }
  for f in "$build/generated" "$build/generated/default_key.inc" "$build/generated/default_key.hex" \
           "$build/generated/default_key.kcv"; do
    perms=$(stat -c %a "$f")
    case $perms in 700|600) ;; *) bad "$f has mode $perms, want owner-only" ;; esac
  done
  "$probe" "$lib" "$good" >/dev/null || { bad "the first build does not use the key file"; }
  grep -qF -- "$good_check" <<<"$built" || bad "the first build did not print '$good_check': $built"

  # Replaced by a file with an older timestamp, as cp -p or a switched link does.
  printf '%s\n' "$other" > "$work/older.txt"
  touch -d '2001-01-01' "$work/older.txt"
  cp -p "$work/older.txt" "$key"
  build_quietly
  if "$probe" "$lib" "$other" >/dev/null; then
    echo "ok   older-stamped key file: the plain rebuild takes its key"
  else
    bad "after the key file was replaced by an older-stamped one, the library kept the old key"
  fi
  grep -qF -- "$other_check" <<<"$built" && echo "ok   the build printed the new key's check value" ||
    bad "the build did not print '$other_check' for the new key: $built"

  before=$(stat -c %Y.%y "$(readlink -f "$lib")")
  sleep 1
  touch "$key"
  build_quietly
  if [ "$(stat -c %Y.%y "$(readlink -f "$lib")")" = "$before" ]; then
    echo "ok   unchanged key: nothing relinked"
  else
    bad "touching the key file without changing it relinked the library"
  fi
  ! grep -q "check value" <<<"$built" || bad "an unchanged key's check value was printed again: $built"
fi
rm -rf "$work"
exit $fail
