#!/usr/bin/env bash
# Checks the GraalVM native-image metadata of a jar: one resource-config.json
# under META-INF/native-image/<groupId>/<artifactId>/ (as pom.properties names
# them), whose resource patterns take every native library the jar holds
# with the digest beside it, and no class. The patterns use only what Java's regular expressions and grep -E
# read alike. No native-image runs here.
# usage: check_native_image.sh JAR_TOOL JAR
set -uo pipefail
jar_tool=$1 jar=$(readlink -f "$2")
. "$(dirname "$0")/../lib/check_lib.sh"
make_work
(cd "$work" && "$jar_tool" xf "$jar") || { bad "cannot unpack $jar"; exit 1; }
entries=$(cd "$work" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
properties=$(find "$work/META-INF/maven" -name pom.properties)
group=$(sed -n 's/^groupId=//p' "$properties") artifact=$(sed -n 's/^artifactId=//p' "$properties")
configs=$(grep '^META-INF/native-image/.*/resource-config\.json$' <<<"$entries")
if [ "$configs" != "META-INF/native-image/$group/$artifact/resource-config.json" ]; then
  bad "$jar: native-image metadata '$configs', want META-INF/native-image/$group/$artifact/resource-config.json"
  exit 1
fi
# JSON's \\ is the pattern's \.
patterns=$(sed -n 's/.*"pattern": *"\(.*\)".*/\1/p' "$work/$configs" | sed 's/\\\\/\\/g')
libraries=$(grep -E '\.(so|dll|dylib)(\.sha256)?$' <<<"$entries")
[ -n "$patterns" ] && [ -n "$libraries" ] || { bad "$jar: patterns '$patterns', libraries '$libraries'"; exit 1; }
while IFS= read -r library; do
  matched=0
  while IFS= read -r pattern; do
    grep -qxE -- "$pattern" <<<"$library" && matched=1
  done <<<"$patterns"
  [ $matched -eq 1 ] || bad "$jar: no native-image resource pattern takes $library"
done <<<"$libraries"
while IFS= read -r pattern; do
  if grep -xE -- "$pattern" <<<"$entries" | grep -qvE '\.(so|dll|dylib)(\.sha256)?$'; then
    bad "$jar: the native-image pattern $pattern takes more than libraries"
  fi
done <<<"$patterns"
[ $fail -ne 0 ] || echo "ok: the native-image metadata takes every library in $(basename "$jar"): $(tr '\n' ' ' <<<"$libraries")"
exit $fail
