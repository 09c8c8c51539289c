#!/usr/bin/env bash
# Runs the jar's command line as operators do, with no library path set, and
# checks standard output, standard error and the exit status. Tokens for the
# key 1,2,3 and others were worked out with a separate TEA implementation.
# usage: check_cli.sh JAVA JAR
set -uo pipefail
java=$1
jar=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# Runs the command line with the given standard input (printf %b) and the
# remaining arguments, an argument '' standing for the empty string; sets out,
# err and rc.
cli() {
  printf '%b' "$1" >"$work/in"; shift
  local argv=()
  for a in "$@"; do [ "$a" = "''" ] && argv+=("") || argv+=("$a"); done
  env -u LD_LIBRARY_PATH "$java" -jar "$jar" "${argv[@]}" <"$work/in" >"$work/out" 2>"$work/err"
  rc=$?
  out=$(cat "$work/out"; echo x); out=${out%x}
  err=$(cat "$work/err")
}

# name | arguments | standard input (printf %b) | exit status | standard output (printf %b) | standard error (extended regex; empty: none)
while IFS='|' read -r name args input want_rc want_out want_err; do
  [ -n "$name" ] || continue
  read -r -a argv <<<"$args"
  cli "$input" "${argv[@]}"
  want_out=$(printf '%b' "$want_out"; echo x); want_out=${want_out%x}
  ok=1
  [ "$rc" = "$want_rc" ] || { bad "$name: exit status $rc, want $want_rc"; ok=0; }
  [ "$out" = "$want_out" ] || { bad "$name: printed '$out', want '$want_out'"; ok=0; }
  if [ -z "$want_err" ]; then
    [ -z "$err" ] || { bad "$name: unexpected standard error: $err"; ok=0; }
  else
    grep -qzE -- "$want_err" <<<"$err" || { bad "$name: standard error does not match /$want_err/: $err"; ok=0; }
  fi
  [ $ok -eq 0 ] || echo "ok: $name"
done <<'CASES'
encrypt a number|encrypt 42 --key 1,2,3||0|sZl2jWFwgEI=\n|
the key may come first|--key 1,2,3 encrypt 42||0|sZl2jWFwgEI=\n|
the key written with =|encrypt 42 --key=1,2,3||0|sZl2jWFwgEI=\n|
the key words keep their order|encrypt 42 --key 3,2,1||0|coEEe8t+GYY=\n|
the key words span the whole int range|encrypt 42 --key -1,2147483647,-2147483648||0|ysYGG5usgeI=\n|
a key word in hex is a bit pattern|encrypt 42 --key 0xdeadbeef,0,1||0|f3zh+dJWoEI=\n|
a negative number is a value, not an option|encrypt -7 --key 1,2,3||0|+W5hihvidy8=\n|
-- ends the options|encrypt --key 1,2,3 -- -7||0|+W5hihvidy8=\n|
encrypt hex pairs, the comma kept|encrypt-hex 0a1b,2c3d --key 1,2,3||0|EXyE5hFPbVA=\n|
encrypt hex of more than one block|encrypt-hex 0102030405060708090a --key 1,2,3||0|luVp26qbDC1qcWFqfod2FA==\n|
decrypt a number token|decrypt sZl2jWFwgEI= --key 1,2,3||0|0000002a00000000\n|
decrypt keeps the padding, in lower-case hex|decrypt luVp26qbDC1qcWFqfod2FA== --key 1,2,3||0|0102030405060708090a000000000000\n|
a token of a bad length is turned down|decrypt abc --key 1,2,3||1||^error: decrypt: 'abc': not a token
hex the library rejects is turned down|encrypt-hex zz||1||^error: encrypt-hex: 'zz': not hex byte pairs
an empty token is turned down|decrypt ''||1||^error: decrypt: '': not a token
a batch prints one line per value|encrypt --key 1,2,3|42\n-7\n|0|sZl2jWFwgEI=\n+W5hihvidy8=\n|
a batch takes CRLF lines and a last line without newline|encrypt --key 1,2,3|42\r\n-7|0|sZl2jWFwgEI=\n+W5hihvidy8=\n|
a batch goes on past a value turned down|decrypt --key 1,2,3|sZl2jWFwgEI=\nnot-a-token\nluVp26qbDC1qcWFqfod2FA==\n|1|0000002a00000000\n\n0102030405060708090a000000000000\n|^error: line 2: decrypt: 'not-a-token': not a token
a batch names every line turned down|encrypt-hex --key 1,2,3|zz\n0a1b,2c3d\n\n|1|\nEXyE5hFPbVA=\n\n|line 1: .*'zz'.*line 3: .*''
an empty batch prints nothing|decrypt||0||
no command|||2||^error: no command given
an unknown command|sign 42||2||^error: unknown command 'sign'
an unknown option|encrypt 42 --verbose||2||^error: unknown option --verbose
--key without its value|encrypt 42 --key||2||^error: --key needs a value
two key words|encrypt 42 --key 1,2||2||^error: --key takes three
four key words|encrypt 42 --key 1,2,3,4||2||^error: --key takes three
a key word out of range|encrypt 42 --key 2147483648,0,0||2||^error: --key takes three
a signed hex key word|encrypt 42 --key 0x-1,0,0||2||^error: --key takes three
two values|encrypt 1 2||2||^error: one value at a time
CASES

ok=1
cli "" encrypt 42 --help
[ "$rc" = 0 ] && [ -z "$err" ] && grep -q '^usage: ' <<<"$out" && grep -q -- '--key A,B,C' <<<"$out" ||
  { bad "--help: exit status $rc, printed: $out $err"; ok=0; }
[ $ok -eq 0 ] || echo "ok: --help prints the usage"

# The default key: no --key means 0,0,0, and a token made with it reads back.
ok=1
cli "" encrypt 42; default=$out
cli "" encrypt 42 --key 0,0,0; explicit=$out
cli "" encrypt 42 --key 1,2,3; other=$out
[ "$default" = "$explicit" ] && [ "$default" != "$other" ] && [ ${#default} -eq 13 ] ||
  { bad "default key: encrypt 42 gave '$default', with 0,0,0 '$explicit', with 1,2,3 '$other'"; ok=0; }
cli "" decrypt "${default%$'\n'}"
[ "$rc" = 0 ] && [ "$out" = $'0000002a00000000\n' ] || { bad "default key: decrypt gave '$out' $err"; ok=0; }
[ $ok -eq 0 ] || echo "ok: the default key is 0,0,0 and reads back"
exit $fail
