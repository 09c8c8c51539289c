#!/usr/bin/env bash
# Configures the project with good and bad default-key settings: configure must
# stop with a clear message on a bad one, and never echo the key's value.
# usage: check_key_setting.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
fail=0

# A value that would stand out in any output; it is no real key.
good=0f1e2d3c4b5a69788796a5b4c3d2e1f0

configure() {  # name, expected outcome (ok|fail), expected message, cmake args...
  local name=$1 outcome=$2 message=$3; shift 3
  local out rc
  out=$(cmake -S "$src" -B "$work/$name" -DTEA_BUILD_TESTS=OFF "$@" 2>&1); rc=$?
  if [ "$outcome" = ok ] && [ $rc -ne 0 ]; then
    echo "FAIL $name: configure failed"; echo "$out" | tail -5; fail=1; return
  fi
  if [ "$outcome" = fail ] && [ $rc -eq 0 ]; then
    echo "FAIL $name: configure accepted a bad setting"; fail=1; return
  fi
  if [ -n "$message" ] && ! grep -q -- "$message" <<<"$out"; then
    echo "FAIL $name: no message matching '$message'"; echo "$out" | tail -5; fail=1; return
  fi
  for secret in "$good" "${good:0:31}" "${good}00" "${good:0:30}zz"; do
    if grep -qi -- "$secret" <<<"$out"; then echo "FAIL $name: configure printed the key value"; fail=1; return; fi
  done
  echo "ok   $name"
}

printf '  %s\n%s \n' "${good:0:16}" "${good:16}" > "$work/key-spaced.txt"
printf '%s\n' "${good:0:31}" > "$work/key-short.txt"

configure no-setting        fail "No default cipher key"
configure inline            ok   ""                        "-DTEA_DEFAULT_KEY=$good"
configure file-with-spaces  ok   ""                        "-DTEA_DEFAULT_KEY_FILE=$work/key-spaced.txt"
configure too-short         fail "exactly 32 hex digits"   "-DTEA_DEFAULT_KEY=${good:0:31}"
configure too-long          fail "exactly 32 hex digits"   "-DTEA_DEFAULT_KEY=${good}00"
configure not-hex           fail "exactly 32 hex digits"   "-DTEA_DEFAULT_KEY=${good:0:30}zz"
configure short-file        fail "exactly 32 hex digits"   "-DTEA_DEFAULT_KEY_FILE=$work/key-short.txt"
configure missing-file      fail "names no readable file"  "-DTEA_DEFAULT_KEY_FILE=$work/nowhere.txt"
configure both              fail "only one of"             "-DTEA_DEFAULT_KEY=$good" "-DTEA_DEFAULT_KEY_FILE=$work/key-spaced.txt"

# The generated initialiser holds the bytes in order.
expected=$(sed 's/\(..\)/0x\1,/g' <<<"$good")
if [ "$(tr -d '\n' < "$work/file-with-spaces/generated/default_key.inc")" != "$expected" ]; then
  echo "FAIL: the key file's digits did not become the key bytes in order"; fail=1
fi
rm -rf "$work"
exit $fail
