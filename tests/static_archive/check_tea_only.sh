#!/usr/bin/env bash
# The symbols of a program that calls only tea_* from the static archive:
# it must hold the codec's TEA entries and nothing of its Base64 objects.
# usage: check_tea_only.sh NM PROGRAM
set -uo pipefail
nm=$1 program=$2
. "$(dirname "$0")/../lib/check_lib.sh"

symbols=$("$nm" -C "$program") || { echo "FAIL: $nm cannot read $program"; exit 1; }
grep -q 'tea_codec::encipher' <<<"$symbols" || bad "the program holds no tea_codec::encipher: not linked with the archive?"
base64=$(grep -E 'tea_codec::(base64_|chosen_(en|de)code_form)' <<<"$symbols")
if [ -n "$base64" ]; then
  echo "$base64"; bad "a program that calls only tea_* took in the archive's Base64 code"
else
  echo "ok: a program that calls only tea_* holds none of the archive's Base64 code"
fi
exit $fail
