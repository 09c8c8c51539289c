#!/usr/bin/env bash
# Runs JUnit tests in a JVM that checks every JNI call, and fails when the
# JVM reports a JNI problem, which it does as a warning without failing any
# test.
# usage: run_junit.sh JAVA JUNIT_CONSOLE_JAR LIBRARY_DIR CLASS_PATH KEY_FILE PLATFORMS_FILE
# The tests get PLATFORMS_FILE and its words (platforms/table_words.sh),
# which the table's other readers are held against too, to hold the Java
# reader against them.
# TEA_JAVA_PRELOAD, when set, is preloaded into java alone (a sanitizer
# runtime that the library needs).
set -uo pipefail
java=$1 junit=$2 library_dir=$3 class_path=$4 key_file=$5 platforms_file=$6
. "$(dirname "$0")/lib/check_lib.sh"
# From Java 24 on, code on the class path loads a library only when allowed;
# the tests run as the README tells users to, under the future default.
native_access=()
if "$java" --illegal-native-access=deny -version >/dev/null 2>&1; then
  native_access=(--illegal-native-access=deny --enable-native-access=ALL-UNNAMED)
fi
make_work
out=$work/junit.log
"$(dirname "$0")/platforms/table_words.sh" "$platforms_file" >"$work/platform-words" || exit 1

env ${TEA_JAVA_PRELOAD:+LD_PRELOAD="$TEA_JAVA_PRELOAD"} \
  "$java" "${native_access[@]}" -Xcheck:jni -Djava.library.path="$library_dir" -Dtea.test.key.file="$key_file" \
  -Dtea.platforms.file="$platforms_file" -Dtea.platforms.words="$work/platform-words" \
  -jar "$junit" --class-path "$class_path" --scan-class-path --fail-if-no-tests \
  --disable-banner --disable-ansi-colors --details=tree 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}

if grep -n -e 'WARNING' -e 'FATAL ERROR in native method' "$out"; then
  bad "the JVM reported JNI problems (lines above)"
  exit 1
fi
exit "$rc"
