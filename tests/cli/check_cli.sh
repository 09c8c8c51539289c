#!/usr/bin/env bash
# Runs the jar's command line as operators do, with no library path set, and
# checks standard output, standard error and the exit status. Tokens for the
# key 1,2,3 and others were worked out with a separate TEA implementation.
# usage: check_cli.sh JAVA JAVAC JAR
set -uo pipefail
java=$1
javac=$2
jar=$3
main=com.tovi.mervon.receiver.common.utils.cli.Main

. "$(dirname "$0")/../lib/check_lib.sh"
make_work

# Arguments reach Java through the platform encoding of the JVM's locale:
# UTF-8 wherever the JVM can read the locale's files. A JVM of another byte
# order under an emulator cannot read the build host's, and falls back to
# ASCII; an argument beyond ASCII then reaches it as another value, so its
# cases are skipped there.
export LC_ALL=C.UTF-8
jvm_settings=$("$java" -XshowSettings:properties -version 2>&1)
jvm_encoding=$(sed -n 's/^ *sun.jnu.encoding = //p' <<<"$jvm_settings")

# A usage error (status 2) is found in the arguments before any native call,
# by the same Java code on every platform: a JVM of another processor, which
# starts only under an emulator and slowly, leaves those cases to the build
# host's JVM.
host_arch=$(uname -m)
case $host_arch in x86_64) host_arch=amd64 ;; esac
emulated=0
[ "$(sed -n 's/^ *os.arch = //p' <<<"$jvm_settings")" = "$host_arch" ] || emulated=1
usage_errors_left=0

# The JVM as the cases start it: no library path, and a time limit, so that
# a run that would never end fails instead of hanging the suite. Writes its
# exit status to a file, since it may run inside a pipeline.
# From Java 24 on, under the future default that refuses native access not
# granted: the jar's manifest grants it to java -jar, and grant to a class
# path.
native_access=() grant=()
if "$java" --illegal-native-access=deny -version >/dev/null 2>&1; then
  native_access=(--illegal-native-access=deny)
  grant=(--enable-native-access=ALL-UNNAMED)
fi
java_args=()
run_java() {
  timeout 60 env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${java_args[@]}" 2>"$work/err"
  echo $? >"$work/rc"
}

# Runs one case: JVM options (empty: -jar "$jar"), the arguments, and the
# plumbing, a shell command in which JAVA stands for the JVM. Options and
# arguments are read as shell words ('' is an empty argument). Sets out, err
# and rc.
cli() {
  local opts=$1 args=$2 plumbing=$3
  eval "java_args=(${opts:--jar \"\$jar\"} $args)"
  rm -f "$work/rc"
  { eval "${plumbing//JAVA/run_java}"; } >"$work/out"
  rc=$(cat "$work/rc" 2>/dev/null || echo "none")
  out=$(cat "$work/out"; echo x); out=${out%x}
  err=$(cat "$work/err")
}

# Checks the outcome of the last cli call against a case; a fifth argument
# one-line asks for exactly one line on standard error.
check() {
  local name=$1 want_rc=$2 want_out=$3 want_err=$4 lines=${5:-} ok=1
  want_out=$(printf '%b' "$want_out"; echo x); want_out=${want_out%x}
  [ "$rc" = "$want_rc" ] || { bad "$name: exit status $rc, want $want_rc"; ok=0; }
  [ "$out" = "$want_out" ] || { bad "$name: printed '$out', want '$want_out'"; ok=0; }
  if [ -z "$want_err" ]; then
    [ -z "$err" ] || { bad "$name: unexpected standard error: $err"; ok=0; }
  else
    grep -qzE -- "$want_err" <<<"$err" || { bad "$name: standard error does not match /$want_err/: $err"; ok=0; }
  fi
  if [ "$lines" = one-line ] && [ "$(wc -l <<<"$err")" != 1 ]; then
    bad "$name: more than one line on standard error: $err"; ok=0
  fi
  if grep -qE $'^\tat |^Exception in thread|^Caused by' <<<"$err"; then
    bad "$name: a Java stack trace reached standard error: $err"; ok=0
  fi
  [ $ok -eq 0 ] || echo "ok: $name"
}

# name | arguments | standard input (printf %b) | exit status | standard output (printf %b) | standard error (extended regex; empty: none)
while IFS='|' read -r name args input want_rc want_out want_err; do
  [ -n "$name" ] || continue
  if [ $emulated -eq 1 ] && [ "$want_rc" = 2 ]; then
    usage_errors_left=$((usage_errors_left + 1))
    continue
  fi
  if [ "$jvm_encoding" != UTF-8 ] && LC_ALL=C grep -q '[^ -~]' <<<"$args"; then
    echo "skip: $name (the JVM's platform encoding, $jvm_encoding, cannot carry the argument)"
    continue
  fi
  printf '%b' "$input" >"$work/in"
  cli "" "$args" 'JAVA <"$work/in"'
  check "$name" "$want_rc" "$want_out" "$want_err"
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
decrypt a number token prints its number beside the bytes|decrypt sZl2jWFwgEI= --key 1,2,3||0|0000002a00000000 42\n|
the number of a token is signed|decrypt +W5hihvidy8= --key 1,2,3||0|fffffff900000000 -7\n|
a block that ends in bytes other than zero is no number, and says so|decrypt EXyE5hFPbVA= --key 1,2,3||0|0a1b2c2c3d000000\n|^warning: decrypt: 'EXyE5hFPbVA=': not the token of a number: its block ends in 3d000000, not in four zero bytes \(a token made under another key
decrypt keeps the padding, in lower-case hex|decrypt luVp26qbDC1qcWFqfod2FA== --key 1,2,3||0|0102030405060708090a000000000000\n|
a token of a bad length is turned down|decrypt abc --key 1,2,3||1||^error: decrypt: 'abc': not a token
hex the library rejects is turned down|encrypt-hex zz||1||^error: encrypt-hex: 'zz': not hex byte pairs
an empty token is turned down|decrypt ''||1||^error: decrypt: '': not a token
a token of whole groups but not whole blocks is turned down|decrypt AAAAAAAAAAAAAAAA||1||^error: decrypt: 'A{16}': not a token
two = at the end leave less than a block|decrypt AAAAAAAAAA==||1||^error: decrypt: 'A{10}==': not a token
an = before a last character beyond ASCII is no padding|decrypt AAAAAAAAA=é||1||^error: decrypt: 'A{9}=é': not a token
a text of hex without a whole pair is turned down|encrypt-hex a||1||^error: encrypt-hex: 'a': not hex byte pairs
white space before a digit that is not hex is turned down|encrypt-hex ' z'||1||^error: encrypt-hex: ' z': not hex byte pairs
a batch prints one line per value|encrypt --key 1,2,3|42\n-7\n|0|sZl2jWFwgEI=\n+W5hihvidy8=\n|
a batch takes CRLF lines and a last line without newline|encrypt --key 1,2,3|42\r\n-7|0|sZl2jWFwgEI=\n+W5hihvidy8=\n|
a batch goes on past a value turned down|decrypt --key 1,2,3|sZl2jWFwgEI=\nnot-a-token\nluVp26qbDC1qcWFqfod2FA==\n|1|0000002a00000000 42\n\n0102030405060708090a000000000000\n|^error: line 2: decrypt: 'not-a-token': not a token
a batch keeps a line per value when a block holds no number, and names its line|decrypt --key 1,2,3|EXyE5hFPbVA=\nsZl2jWFwgEI=\nnot-a-token\n|1|0a1b2c2c3d000000\n0000002a00000000 42\n\n|^warning: line 1: decrypt: 'EXyE5hFPbVA=': not the token of a number.*error: line 3: decrypt: 'not-a-token'
a batch names every line turned down|encrypt-hex --key 1,2,3|zz\n0a1b,2c3d\n\n|1|\nEXyE5hFPbVA=\n\n|line 1: .*'zz'.*line 3: .*''
only a newline ends a line: a lone CR stays in its value|encrypt --key 1,2,3|4\r2\n42\n|0|n5rFZtG1Pro=\nsZl2jWFwgEI=\n|
one CR before the newline is dropped, not two|decrypt --key 1,2,3|sZl2jWFwgEI=\r\r\n|1|\n|^error: line 1: decrypt: 'sZl2jWFwgEI=\\x0d': not a token
a byte-order mark before the first line is skipped|decrypt --key 1,2,3|\xef\xbb\xbfsZl2jWFwgEI=\r\n|0|0000002a00000000 42\n|
--version is a value after --|decrypt -- --version||1||^error: decrypt: '--version': not a token
a byte-order mark alone is an empty input|decrypt|\xef\xbb\xbf|0||
an empty batch prints nothing|decrypt||0||
no command|||2||^error: no command given
an unknown command|sign 42||2||^error: unknown command 'sign'
an unknown option|encrypt 42 --verbose||2||^error: unknown option '--verbose'
--key without its value|encrypt 42 --key||2||^error: --key needs a value
two key words|encrypt 42 --key 1,2||2||^error: --key takes three
four key words|encrypt 42 --key 1,2,3,4||2||^error: --key takes three
a key word out of range|encrypt 42 --key 2147483648,0,0||2||^error: --key takes three
a signed hex key word|encrypt 42 --key 0x-1,0,0||2||^error: --key takes three
nine hex digits in a key word|encrypt 42 --key 0x000000001,0,0||2||^error: --key takes three
a space in the key|encrypt 42 --key '1, 2,3'||2||^error: --key takes three
a long bad key is quoted by its start and length|encrypt 42 --key 1,2,3$(printf '%0100d' 0)||2||^error: --key takes .*got '1,2,30{59}'\.\.\. \(105 characters\)
a line with a NUL byte stops the batch as not text|encrypt --key 1,2,3|42\n4\x002\n7\n|5|sZl2jWFwgEI=\n|^error: line 2: standard input is not text: the line holds a NUL byte
UTF-16 input is not text and gives no token|encrypt --key 1,2,3|\xff\xfe4\x002\x00\r\x00\n\x00|5||^error: line 1: standard input is not text
two values|encrypt 1 2||2||^error: one value at a time
a key word in Arabic-Indic digits|encrypt 42 --key 1,2,٣||2||^error: --key takes three
a key word in full-width digits|encrypt 42 --key １,2,3||2||^error: --key takes three
the key given twice|encrypt 42 --key 1,2,3 --key=1,2,3||2||^error: --key given twice
library with a value|library 42||2||^error: library takes no value and no --key
library with an empty value|library ''||2||^error: library takes no value and no --key
library with a value after --|library -- 42||2||^error: library takes no value and no --key
library named twice|library library||2||^error: library takes no value and no --key
library with a key|library --key 1,2,3||2||^error: library takes no value and no --key
library with a key written with =, before it|--key=1,2,3 library||2||^error: library takes no value and no --key
library with the default key|library --key 0,0,0||2||^error: library takes no value and no --key
library with --key and no value|library --key||2||^error: --key needs a value
library with a bad key|library --key 1,2||2||^error: --key takes three
library with an unknown option|library --verbose||2||^error: unknown option '--verbose'
CASES
[ $usage_errors_left -eq 0 ] ||
  echo "skip: $usage_errors_left usage errors, left to the build host's JVM (this one runs under an emulator)"

# A batch answers each line before it waits for the next: a program that
# writes a value and reads its answer (a coprocess) must get it while the
# input stays open. The cases above close their input at once, and would
# pass with every answer held back until the input ends.
ok=1
rm -f "$work/to" "$work/from" && mkfifo "$work/to" "$work/from" || bad "no fifos in $work"
java_args=(-jar "$jar" encrypt --key 1,2,3)
rm -f "$work/rc"
run_java <"$work/to" >"$work/from" &
runner=$!
exec 8>"$work/to" 9<"$work/from"
# A JVM that ended early fails a write to it, rather than ending this script.
trap '' PIPE
while read -r value want; do
  printf '%s\n' "$value" >&8
  IFS= read -r -t 60 answer <&9
  status=$?
  if [ $status -ne 0 ]; then
    err=$(cat "$work/err")
    if [ $status -gt 128 ]; then
      bad "a batch with its input open gave no answer to '$value' within 60 s: its answers wait until its" \
          "input ends (standard output flushed only then)${err:+; standard error: $err}"
    else
      bad "a batch with its input open ended before it answered '$value'${err:+; standard error: $err}"
    fi
    ok=0
    break
  fi
  [ "$answer" = "$want" ] || { bad "a batch with its input open answered '$value' with '$answer', want '$want'"; ok=0; }
done <<'LINES'
42 sZl2jWFwgEI=
-7 +W5hihvidy8=
LINES
trap - PIPE
exec 8>&-
cat <&9 >/dev/null
exec 9<&-
wait "$runner"
rc=$(cat "$work/rc" 2>/dev/null || echo none)
if [ $ok -eq 1 ] && { [ "$rc" != 0 ] || [ -s "$work/err" ]; }; then
  bad "a batch with its input open: exit status $rc: $(cat "$work/err")"; ok=0
fi
[ $ok -eq 0 ] || echo "ok: a batch answers each line while its input stays open"

# A class of the same name that fails as no real library does, put before the
# jar on the class path.
stand_in=$(dirname "$0")/stand-in/com/tovi/mervon/receiver/common/utils/Base64TeaJniUtils.java
mkdir -p "$work/stand-in"
"$javac" -d "$work/stand-in" "$stand_in" || bad "the stand-in class does not compile"

# Answers the first line of a batch, then cuts the JVM's address space to
# what it then takes plus SLACK bytes, and gives it the rest of its input,
# made by the shell command REST: the native memory a value needs can then
# be made to run out, where the JVM's own heap, reserved when it started,
# still has room. Writes to the output and the files of run_java.
# usage: tight_batch FIRST SLACK REST
tight_batch() {
  local first=$1 slack=$2 rest=$3 runner jvm="" try
  rm -f "$work/fifo" && mkfifo "$work/fifo" || return
  run_java <"$work/fifo" &
  runner=$!
  exec 8>"$work/fifo"
  printf '%s\n' "$first" >&8
  for try in $(seq 600); do
    [ -s "$work/out" ] && jvm=$(pgrep -P "$(pgrep -P "$runner")") && break
    sleep 0.1
  done
  [ -n "$jvm" ] && prlimit --pid "$jvm" --as=$(($(awk '/^VmSize:/ {print $2}' "/proc/$jvm/status") * 1024 + slack)) ||
    echo "tight_batch: the JVM did not answer its first line" >&2
  eval "$rest" >&8
  exec 8>&-
  wait "$runner"
}

# Failures around the values: output that cannot be written, input that
# cannot be read, a JVM out of memory, an exception nothing expects. Each
# keeps the answers given before it, and ends the run with one error line and
# a status of its own. The plumbing holds pipes, so '~' separates the fields.
# name ~ JVM options (empty: -jar "$jar") ~ arguments ~ plumbing (JAVA: the JVM) ~ exit status ~ standard output (printf %b) ~ standard error (extended regex)
while IFS='~' read -r name opts args plumbing want_rc want_out want_err; do
  [ -n "$name" ] || continue
  if [[ $plumbing == tight_batch* ]] && ! command -v prlimit >/dev/null; then
    echo "skip: $name (no prlimit to cut a running JVM's address space)"; continue
  fi
  cli "$opts" "$args" "$plumbing"
  check "$name" "$want_rc" "$want_out" "$want_err" one-line
done <<'CASES'
a batch to a full disk fails~~encrypt --key 1,2,3~printf '42\n-7\n' | JAVA >/dev/full~4~~^error: writing standard output: No space left on device
one value to a full disk fails~~encrypt 42 --key 1,2,3~JAVA >/dev/full~4~~^error: writing standard output: No space left on device
the help text to a full disk fails~~--help~JAVA >/dev/full~4~~^error: writing standard output: No space left on device
a closed pipe stops an endless batch~~encrypt --key 1,2,3~yes 42 | JAVA | head -n 1~4~sZl2jWFwgEI=\n~^error: writing standard output: Broken pipe
input that cannot be read~~decrypt~JAVA <"$work"~5~~^error: line 1: reading standard input: Is a directory
a line too long for the heap keeps the answers before it~-Xmx16m -jar "$jar"~encrypt-hex --key 1,2,3~{ printf '0a1b\n'; head -c 64000000 /dev/zero | tr '\0' a; } | JAVA~6~KmbXj94XOQs=\n~^error: line 2: out of memory 
native memory that runs out for the text of a number stops the batch as out of memory~-Xmx1g -jar "$jar"~encrypt --key 1,2,3~tight_batch 42 $((64 << 20)) "printf 42; head -c $((128 << 20)) /dev/zero | tr '\\0' x; printf '\\n7\\n'"~6~sZl2jWFwgEI=\n~^error: line 2: encrypt: '42x{62}'\.\.\. \(134217730 characters\): the native library gave no answer for a value it accepts, as it does only when native memory runs out
native memory that runs out for the library's own buffer of a token stops the batch~-Xmx1g -jar "$jar"~decrypt --key 1,2,3~tight_batch sZl2jWFwgEI= $((176 << 20)) "head -c $((128 << 20)) /dev/zero | tr '\\0' A; echo"~6~0000002a00000000 42\n~^error: line 2: decrypt: 'A{64}'\.\.\. \(134217728 characters\): the native library gave no answer
native memory that runs out for the library's own buffer of hex pairs stops the batch~-Xmx1g -jar "$jar"~encrypt-hex --key 1,2,3~tight_batch 0a1b,2c3d $((176 << 20)) "head -c $((128 << 20)) /dev/zero | tr '\\0' 0; echo"~6~EXyE5hFPbVA=\n~^error: line 2: encrypt-hex: '0{64}'\.\.\. \(134217728 characters\): the native library gave no answer
closed standard input is refused, not read as the JVM's own file~~encrypt --key 1,2,3~JAVA <&-~5~~^error: standard input is not open \(file descriptor 0 is the JVM's own
closed standard input is refused by decrypt too~~decrypt~JAVA <&-~5~~^error: standard input is not open
a rejected line of a megabyte is quoted by its start and length~~encrypt-hex --key 1,2,3~head -c 1000000 /dev/zero | tr '\0' z | JAVA~1~\n~^error: line 1: encrypt-hex: 'z{64}'\.\.\. \(1000000 characters\): not hex byte pairs
an unexpected exception is one error line~-cp "$work/stand-in:$jar" $main~encrypt 42~JAVA~7~~^error: unexpected failure: java.lang.IllegalStateException: stand-in failure
an unexpected exception in a batch names its line~-cp "$work/stand-in:$jar" $main~encrypt~printf '42\n' | JAVA~7~~^error: line 1: unexpected failure: java.lang.IllegalStateException: stand-in failure
CASES

# The command line's rules for the values the library turns down must be the
# library's: a value the rules accept and the library turns down would be
# reported as native memory running out. Random values of the characters at
# the rules' edges (padding, pair leads, commas, characters beyond ASCII),
# one batch per command, must each be answered or turned down.
# command | characters to draw from, separated by spaces ('_' stands for a space, '^' for a tab)
while IFS='|' read -r command alphabet; do
  awk -v alphabet="$alphabet" 'BEGIN {
    srand(23); n = split(alphabet, chars, " ")
    for (line = 0; line < 20000; line++) {
      length_ = int(rand() * 26); value = ""
      for (i = 0; i < length_; i++) { c = chars[int(rand() * n) + 1]; value = value (c == "_" ? " " : c == "^" ? "\t" : c) }
      print value
    } }' >"$work/edges"
  cli "" "$command --key 1,2,3" 'JAVA <"$work/edges"'
  answered=$(grep -c . <<<"$out")
  if [ "$rc" = 1 ] && [ "$answered" -gt 0 ] && ! grep -q 'gave no answer' <<<"$err"; then
    echo "ok: $command: $answered of the values at the edges of its rules answered, every other one turned down"
  else
    bad "$command at the edges of its rules: exit status $rc, $answered answered: $(grep -m1 'gave no answer' <<<"$err")"
  fi
done <<'EDGES'
decrypt|A B = = / + é € 𝄞 z
encrypt-hex|0 a F 1 , , _ ^ - + z é
EDGES

# Which library answers: the library command prints its file and the way that
# found it, for each way, then the check value of its default key; the jar's
# copy was deleted once loaded. The library of the jar, unpacked, stands for
# an installed one.
lib=algorithmHttpIotEndDecMervon
property=com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library
mkdir "$work/unpacked" "$work/installed"
(cd "$work/unpacked" && "$(dirname "$javac")/jar" xf "$jar") &&
  cp "$work"/unpacked/*/lib$lib.so "$work/installed/" || bad "the jar's library does not unpack"
# The manifest carries the check value of the key the jar's library was built
# with: the first three bytes of the cipher of a zero block under it, as the
# library's own token of that block gives them; and the pom's version.
check_value=$(tr -d '\r' <"$work/unpacked/META-INF/MANIFEST.MF" | sed -n 's/^Default-Key-Check-Value: //p')
version=$(sed -n 's|^  <version>\(.*\)</version>$|\1|p' "${jar%.jar}.pom")
cli "" "encrypt-hex 0000000000000000" "JAVA </dev/null"
zero_block=$(base64 -d <<<"$out" 2>/dev/null | od -An -tx1 -N3 | tr -d ' \n')
if [[ $check_value =~ ^[0-9a-f]{6}$ ]] && [ "$check_value" = "$zero_block" ] && [ -n "$version" ]; then
  echo "ok: the jar's manifest carries its key's check value, the start of the zero block's token"
else
  bad "the manifest's check value '$check_value', the zero block's token '$out' ($zero_block), the pom's version '$version'"
fi
# name ~ JVM options (empty: -jar "$jar") ~ arguments ~ exit status ~ standard output (extended regex, the whole of the first line; with status 0, the check value's line follows) ~ standard error (extended regex; empty: none)
while IFS='~' read -r name opts args want_rc want_out want_err; do
  [ -n "$name" ] || continue
  cli "$opts" "$args" 'JAVA </dev/null'
  want_rest=""
  [ "$want_rc" != 0 ] || want_rest="default key check value: $check_value"$'\n'
  first=${out%%$'\n'*} rest=${out#*$'\n'}
  if grep -qxE -- "$want_out" <<<"$first" && [ "$rest" = "$want_rest" ]; then want_out=$out; fi
  check "$name" "$want_rc" "${want_out//\\/\\\\}" "$want_err"
done <<CASES
the jar's copy answers when nothing else is named~~library~0~/.+/$lib-cache-[^/]+/lib$lib-[0-9a-f]{64}\.so \(the jar's copy, from $jar\)~
an installed library in java.library.path answers before the jar's copy~-Djava.library.path=$work/installed -jar "$jar"~library~0~$work/installed/lib$lib\.so \(found in java.library.path\)~
the library named by the system property answers~-D$property=$work/installed/lib$lib.so -jar "$jar"~library~0~$work/installed/lib$lib\.so \(named by the system property $property\)~
a library that does not load is status 3~-D$property=$work/missing.so -jar "$jar"~library~3~~^error: cannot load the native library $work/missing.so
CASES

# --version: the pom's version, then the check value of the default key of
# the library that answers, which the jar's own value must match. Past the
# first case, the same Java code on every platform: a JVM under an emulator
# leaves them to the build host's.
# name ~ JVM options (empty: -jar "$jar") ~ arguments ~ exit status ~ standard output (printf %b) ~ standard error (extended regex; empty: none)
first_case=1
while IFS='~' read -r name opts args want_rc want_out want_err; do
  [ -n "$name" ] || continue
  if [ $emulated -eq 1 ] && [ $first_case -eq 0 ]; then
    echo "skip: $name (left to the build host's JVM)"; continue
  fi
  first_case=0
  cli "$opts" "$args" 'JAVA </dev/null'
  check "$name" "$want_rc" "$want_out" "$want_err" one-line
done <<CASES
--version prints the pom's version and the check value~~--version~0~$lib $version\ndefault key check value: $check_value\n~
--version after a command and a value~~encrypt 42 --key 1,2,3 --version~0~$lib $version\ndefault key check value: $check_value\n~
--version of a library of the jar's key on java.library.path~-Djava.library.path=$work/installed -jar "$jar"~--version~0~$lib $version\ndefault key check value: $check_value\n~
--version warns of a library of another default key~-cp "$work/stand-in:$jar" $main~--version~0~$lib $version\ndefault key check value: 000000\n~^warning: the library that answers has the default key check value 000000, the jar's manifest Default-Key-Check-Value $check_value: it was built with another default key
--version outside its jar has no version to give~${grant[*]} -cp "$work/unpacked" $main~--version~0~$lib (version unknown: not run from its jar)\ndefault key check value: $check_value\n~
--version where no library loads gives the version, then status 3~-D$property=$work/missing.so -jar "$jar"~--version~3~$lib $version\n~^error: cannot load the native library $work/missing.so
CASES

ok=1
cli "" "encrypt 42 --help" "JAVA </dev/null"
[ "$rc" = 0 ] && [ -z "$err" ] && grep -q '^usage: ' <<<"$out" && grep -q -- '--key A,B,C' <<<"$out" ||
  { bad "--help: exit status $rc, printed: $out $err"; ok=0; }
# The exit statuses have their home in the command line's code; the README's
# table must say the same, code by code.
readme_statuses=$(sed -n '/^| exit status | meaning |$/,/^$/s/^| \([0-9]\) | \(.*\) |$/\1  \2/p' \
                    "$(dirname "$0")/../../README.md" | tr -d '`')
help_statuses=$(sed -n '/^exit status:$/,$s/^  \([0-9]\)  /\1  /p' <<<"$out")
if [ -z "$help_statuses" ] || [ "$readme_statuses" != "$help_statuses" ]; then
  bad "the README's exit statuses differ from --help's (< README, > --help):"
  diff <(echo "$readme_statuses") <(echo "$help_statuses"); ok=0
fi
[ $ok -eq 0 ] || echo "ok: --help prints the usage and the exit statuses, as the README's table gives them"

# docs/security.md's comparison with a peer, as written in the jar's folder,
# with this JVM as java: --version's check value, then the same digits out of
# the token of 0. A document's commands are the build host's to run.
if [ $emulated -eq 0 ]; then
  mkdir "$work/bin" && ln -s "$java" "$work/bin/java"
  doc_block "$(dirname "$0")/../../docs/security.md" "<!-- check-cli: check-value -->" >"$work/check-value.sh"
  compared=$(cd "$(dirname "$jar")" && PATH=$work/bin:$PATH timeout 120 bash -euo pipefail "$work/check-value.sh" 2>&1)
  if [ -s "$work/check-value.sh" ] && [ -n "$check_value" ] &&
     [ "$compared" = "$lib $version"$'\n'"default key check value: $check_value"$'\n'"$check_value" ]; then
    echo "ok: docs/security.md's commands give the jar's check value twice"
  else
    bad "docs/security.md's check-value commands printed: $compared"
  fi
fi

# The default key: no --key means 0,0,0, and a token made with it reads back.
ok=1
cli "" "encrypt 42" "JAVA </dev/null"; default=$out
cli "" "encrypt 42 --key 0,0,0" "JAVA </dev/null"; explicit=$out
cli "" "encrypt 42 --key 1,2,3" "JAVA </dev/null"; other=$out
[ "$default" = "$explicit" ] && [ "$default" != "$other" ] && [ ${#default} -eq 13 ] ||
  { bad "default key: encrypt 42 gave '$default', with 0,0,0 '$explicit', with 1,2,3 '$other'"; ok=0; }
cli "" "decrypt ${default%$'\n'}" "JAVA </dev/null"
[ "$rc" = 0 ] && [ "$out" = $'0000002a00000000 42\n' ] || { bad "default key: decrypt gave '$out' $err"; ok=0; }
# Read under another key, the token gives a block that holds no number.
cli "" "decrypt ${default%$'\n'} --key 1,2,3" "JAVA </dev/null"
[ "$rc" = 0 ] && [[ $out =~ ^[0-9a-f]{16}$'\n'$ ]] && grep -q "^warning: decrypt: .*: not the token of a number" <<<"$err" ||
  { bad "default key: its token read under 1,2,3 gave '$out' $err"; ok=0; }
[ $ok -eq 0 ] || echo "ok: the default key is 0,0,0 and reads back, and its token under another key holds no number"
exit $fail
