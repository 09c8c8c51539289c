#!/usr/bin/env bash
# Checks how Base64TeaJniUtils finds its library: each way of loading in its
# order, the private temporary copy taken from the jar, the error that lists
# every way tried, and that every class runs on a Java 8 JVM.
# usage: check_jar.sh JAVA JAR_TOOL JAR CLASSES_DIR LIBRARY
set -uo pipefail
java=$1
jar_tool=$2
property=com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library
token_1_2_3='sZl2jWFwgEI='

# A space in every path the probes see: options and paths must never be split.
work=$(mktemp -d "${TMPDIR:-/tmp}/jar check.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/build tree"
jar="$work/build tree/algorithmHttpIotEndDecMervon.jar"
classes="$work/build tree/classes"
library="$work/build tree/libalgorithmHttpIotEndDecMervon.so"
cp "$3" "$jar" && cp -r "$4" "$classes" && cp "$5" "$library" || exit 1
# The probes are compiled once, with the javac beside the jar tool, rather
# than by each java run: under an emulator a compile costs most of a run.
probes="$work/probes"
"$(dirname "$(readlink -f "$jar_tool")")/javac" -cp "$classes" -d "$probes" \
  "$(dirname "$0")/LoaderProbe.java" "$(dirname "$0")/TwoLoadersProbe.java" || exit 1
# The folder of the one platform this jar was built for, which the loader
# must ask for.
platform=$("$jar_tool" tf "$jar" | sed -n 's#^\([^/]*\)/libalgorithmHttpIotEndDecMervon\.so$#\1#p')
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# Runs the probe with a fresh temporary folder and no LD_LIBRARY_PATH; sets
# out, err, rc and tmp.
probe() {
  tmp=$(mktemp -d "$work/tmp.XXXXXX")
  out=$(env -u LD_LIBRARY_PATH "$java" -Djava.io.tmpdir="$tmp" "$@" LoaderProbe 2>"$work/err")
  rc=$?
  err=$(cat "$work/err")
}
field() { sed -n "s/^$1=//p" <<<"$out"; }

mkdir "$work/elsewhere"
cp "$library" "$work/elsewhere/algorithmHttpIotEndDecMervon-elsewhere.so"
library_dir=$(dirname "$library")

# name | class path | JVM options, separated by ';' | library that must be mapped (jar = a temporary copy)
while IFS='|' read -r name cp opts want; do
  [ -n "$name" ] || continue
  IFS=';' read -r -a opts_array <<<"$opts"
  probe -cp "$cp:$probes" "${opts_array[@]}"
  if [ "$rc" -ne 0 ]; then bad "$name: probe failed ($rc): $err"; continue; fi
  [ "$(field token)" = "$token_1_2_3" ] || bad "$name: token $(field token), want $token_1_2_3"
  mapped=$(field library)
  if [ "$want" = jar ]; then
    case "$mapped" in
      "$tmp"/algorithmHttpIotEndDecMervon-*.so) ;;
      *) bad "$name: mapped $mapped, want a copy in $tmp" ;;
    esac
    [ "$(field permissions)" = "rw-------" ] || bad "$name: the copy has permissions $(field permissions)"
    left=$(ls -A "$tmp")
    [ -z "$left" ] || bad "$name: the copy outlived the JVM: $left"
  else
    [ "$mapped" = "$want" ] || bad "$name: mapped $mapped, want $want"
    [ -z "$(ls -A "$tmp")" ] || bad "$name: wrote a temporary file although it did not use the jar copy"
  fi
  [ $fail -ne 0 ] || echo "ok: $name"
done <<CASES
jar alone uses its own copy|$jar||jar
java.library.path comes before the jar|$jar|-Djava.library.path=$library_dir|$library
the property comes before java.library.path|$jar|-D$property=$work/elsewhere/algorithmHttpIotEndDecMervon-elsewhere.so;-Djava.library.path=$library_dir|$work/elsewhere/algorithmHttpIotEndDecMervon-elsewhere.so
a property naming no file falls through to the jar|$jar|-D$property=$work/missing.so|jar
a relative property is taken from the working folder|$jar|-D$property=$(realpath --relative-to=. "$work/elsewhere/algorithmHttpIotEndDecMervon-elsewhere.so")|$work/elsewhere/algorithmHttpIotEndDecMervon-elsewhere.so
CASES

# When every way fails, one error names each way and why it failed.
while IFS='|' read -r name cp opts reasons; do
  [ -n "$name" ] || continue
  IFS=';' read -r -a opts_array <<<"$opts"
  probe -cp "$cp:$probes" "${opts_array[@]}"
  if [ "$rc" -ne 3 ]; then bad "$name: exit status $rc, want the UnsatisfiedLinkError (3); $out $err"; continue; fi
  IFS=';' read -r -a wanted <<<"$reasons"
  for want in "${wanted[@]}"; do
    grep -qF -- "$want" <<<"$err" || bad "$name: the error does not say '$want':"$'\n'"$err"
  done
  [ -z "$(ls -A "$tmp")" ] || bad "$name: left a temporary file behind"
  [ $fail -ne 0 ] || echo "ok: $name"
done <<CASES
classes without the library|$classes|-D$property=$work/missing.so|system property $property = $work/missing.so: ;$work/missing.so;System.loadLibrary("algorithmHttpIotEndDecMervon"): ;java.library.path;jar resource /$platform/libalgorithmHttpIotEndDecMervon.so: not in the class path
jar without a usable temporary folder|$jar|-Djava.io.tmpdir=$work/no-such-folder|system property $property: not set;System.loadLibrary;jar resource /$platform/libalgorithmHttpIotEndDecMervon.so: ;no-such-folder
CASES

# The first class loader takes the library from java.library.path; the JVM
# refuses that file to the second, which must fall through to the jar's copy.
tmp=$(mktemp -d "$work/tmp.XXXXXX")
out=$(env -u LD_LIBRARY_PATH "$java" -Djava.io.tmpdir="$tmp" -Djava.library.path="$library_dir" \
      -cp "$probes" TwoLoadersProbe "$jar" 2>&1)
if [ "$out" = "$token_1_2_3"$'\n'"$token_1_2_3" ]; then
  echo "ok: a second class loader in the same JVM loads its own copy"
else
  bad "two class loaders: $out"
fi

# Java 8 reads class files up to major version 52.
mkdir "$work/unpacked"
(cd "$work/unpacked" && "$jar_tool" xf "$jar")
while IFS= read -r class; do
  major=$(od -An -tu1 -j6 -N2 "$class" | awk '{print $1 * 256 + $2}')
  [ "$major" -le 52 ] || bad "${class#"$work/unpacked/"} has class file version $major, newer than Java 8"
done < <(find "$work/unpacked" -name '*.class')
[ $fail -ne 0 ] || echo "ok: every class in the jar runs on Java 8"
exit $fail
