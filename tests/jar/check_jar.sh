#!/usr/bin/env bash
# Checks how Base64TeaJniUtils finds its library: each way of loading in its
# order, the working folder that java.library.path may name left unsearched,
# the jar's copy kept once in this user's cache folder, named by its digest
# and reused by later JVMs without a write, a copy per class loader held at
# once, what JVMs killed while loading leave bounded, the known answer that
# turns away a library of the same name that is not this one, the errors
# that name what failed, and that every class runs on a Java 8 JVM.
# usage: check_jar.sh JAVA JAR_TOOL JAR CLASSES_DIR LIBRARY C_COMPILER [PART]
#
# PART picks the cases to run. Cases that need what a machine or a JVM may
# lack are parts of their own, each a test that exits 77 (skipped) where it
# cannot run, rather than passing without having run:
#   loading           (the default) the cases that run anywhere
#   noexec            a noexec temporary folder: a mount namespace of one's
#                     own, and this machine's JVM rather than an emulator
#   full_folder       a full temporary folder, one filled by a killed JVM's
#                     half-written copy, and one full with a fifo at the
#                     cache's name: a mount namespace
#   security_manager  a JVM that still runs a security manager (before Java 24)
#   native_access     a JVM that refuses native access not granted (Java 24 on)
#   other_user        another user renaming over the copy, and planting a
#                     fifo, a folder or a link at the cache's name: root,
#                     and this machine's JVM
#   killed_jvms       JVMs killed while loading, and live JVMs beside them in
#                     one temporary folder: this machine's JVM, as many
#                     loads under an emulator take minutes to test the same
#                     Java code
#   restarted_container  JVMs killed while loading, each process 1 of a pid
#                     namespace of its own, as in the starts of a container,
#                     then the next start: root (or a user namespace) and
#                     this machine's JVM
#   tomcat            a Tomcat 10 of the test's own (Debian's tomcat10-common
#                     and tomcat10-admin) redeploying a webapp with the jar:
#                     those packages, and this machine's JVM
#   swapped_folders   another user swapping the cache folder for links and
#                     fifos in a temporary folder without the sticky bit:
#                     root, and this machine's JVM
set -uo pipefail
java=$1
jar_tool=$2
cc=$6
part=${7:-loading}
property=com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.library
folder_property=com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils.tmpdir
. "$(dirname "$0")/../lib/check_lib.sh"
token_1_2_3=$KNOWN_TOKEN
lib=$TEA_LIBRARY

# A space in every path the probes see: options and paths must never be split.
make_work "${TMPDIR:-/tmp}/jar check.XXXXXX"

# Java 24 and later refuse to run a security manager.
if "$java" -Djava.security.manager -version >/dev/null 2>&1; then can_secure=1; else can_secure=0; fi
# A mount namespace of one's own, for the noexec and full cases.
if unshare -rm sh -c 'mount -t tmpfs tmpfs "$1"' sh "$work" 2>/dev/null; then can_mount=1; else can_mount=0; fi
# A library for another machine than this one runs in a JVM under an
# emulator, and qemu-user reads the code of a noexec mount rather than mapping
# it executable: there a noexec folder stops nothing.
if [ "$(elf_machine "$5")" = "$(elf_machine "$(readlink -f /bin/sh)")" ]; then emulated=0; else emulated=1; fi
# From Java 24 on, every run is under the future default that refuses native
# access not granted, and grants it as the README tells users to: to the
# class path, or to the module. The word no-native-access leaves the grant out.
native_access=() grant=() module_grant=()
if "$java" --illegal-native-access=deny -version >/dev/null 2>&1; then
  native_access=(--illegal-native-access=deny)
  grant=(--enable-native-access=ALL-UNNAMED)
  module_grant=(--enable-native-access=com.tovi.mervon.receiver.common.utils)
fi

skip() { echo "skip: $part ($*)"; exit 77; }
case $part in
  loading) ;;
  noexec)
    [ $can_mount -eq 1 ] || skip "no mount namespace to mount a noexec folder in"
    [ $emulated -eq 0 ] || skip "under an emulator a noexec folder stops nothing" ;;
  full_folder) [ $can_mount -eq 1 ] || skip "no mount namespace to mount a full folder in" ;;
  security_manager) [ $can_secure -eq 1 ] || skip "this JVM cannot run a security manager" ;;
  native_access) [ ${#native_access[@]} -gt 0 ] || skip "this JVM lets any code load a library" ;;
  other_user)
    [ "$(id -u)" -eq 0 ] || skip "needs root to run two users"
    [ $emulated -eq 0 ] || skip "needs this machine's JVM" ;;
  killed_jvms) [ $emulated -eq 0 ] || skip "needs this machine's JVM" ;;
  restarted_container)
    [ $emulated -eq 0 ] || skip "needs this machine's JVM"
    # Each JVM as process 1 of a new pid namespace, with a /proc of its own.
    container=()
    for try in "unshare --pid --fork --mount-proc" "unshare -r --pid --fork --mount-proc"; do
      read -r -a try_words <<<"$try"
      if [ "$("${try_words[@]}" sh -c 'echo $$' 2>/dev/null)" = 1 ]; then container=("${try_words[@]}"); break; fi
    done
    [ ${#container[@]} -gt 0 ] || skip "no pid namespace of its own (needs root or user namespaces)" ;;
  swapped_folders)
    [ "$(id -u)" -eq 0 ] || skip "needs root to run two users"
    [ $emulated -eq 0 ] || skip "needs this machine's JVM" ;;
  tomcat)
    tomcat_home=/usr/share/tomcat10 manager=/usr/share/tomcat10-admin/manager
    [ -e "$tomcat_home/bin/catalina.sh" ] && [ -d "$manager" ] || skip "no Tomcat 10 (tomcat10-common, tomcat10-admin)"
    command -v curl >/dev/null || skip "no curl"
    [ $emulated -eq 0 ] || skip "needs this machine's JVM" ;;
  *) echo "check_jar.sh: no part $part" >&2; exit 2 ;;
esac
# The part a case of the tables below belongs to, from its JVM options.
part_of() {
  case ";$1;" in
    *";noexec;"*) echo noexec ;;
    *";full;"*) echo full_folder ;;
    *";-Djava.security.manager;"*) echo security_manager ;;
    *";no-native-access;"*) echo native_access ;;
    *) echo loading ;;
  esac
}

mkdir "$work/build tree"
jar="$work/build tree/$lib.jar"
classes="$work/build tree/classes"
library="$work/build tree/lib$lib.so"
cp "$3" "$jar" && cp "${3%.jar}.pom" "${jar%.jar}.pom" && cp "${3%.jar}-sources.jar" "${jar%.jar}-sources.jar" &&
  cp "${3%.jar}-javadoc.jar" "${jar%.jar}-javadoc.jar" &&
  cp -r "$4" "$classes" && cp "$5" "$library" || exit 1

# Runs the probe with a fresh folder $tmp as java.io.tmpdir and no
# LD_LIBRARY_PATH; sets out, err and rc. In the options, TMP stands for $tmp
# and RELTMP for $tmp relative to the working folder; NAME=VALUE words go
# to the environment, cwd=FOLDER runs the JVM in that working folder, and the word noexec mounts a noexec file system on
# $tmp/noexec for the JVM, in a mount namespace of its own, as the word full
# mounts one of a single page on $tmp/full.
probe() {
  tmp=$(mktemp -d "$work/tmp.XXXXXX")
  local envs=() opts=() mounted="" mount_options="" word granted=("${grant[@]}") cwd=.
  for word in "$@"; do
    word=${word//RELTMP/$(realpath --relative-to=. "$tmp")}
    word=${word//TMP/$tmp}
    if [ "$word" = noexec ]; then mounted=noexec mount_options=noexec
    elif [ "$word" = full ]; then mounted=full mount_options=size=4k
    elif [ "$word" = no-native-access ]; then granted=()
    elif [[ $word == cwd=* ]]; then cwd=${word#cwd=}
    elif [[ $word =~ ^[A-Z_]+= ]]; then envs+=("$word")
    else opts+=("$word")
    fi
  done
  local command=(env -u LD_LIBRARY_PATH "${envs[@]}" "$java" "${native_access[@]}" "${granted[@]}" -Djava.io.tmpdir="$tmp"
                 "${opts[@]}" LoaderProbe "$tmp")
  if [ -n "$mounted" ]; then
    mkdir "$tmp/$mounted"
    command=(unshare -rm sh -c 'mount -t tmpfs -o "$1" tmpfs "$2" && shift 2 && exec "$@"' sh "$mount_options"
             "$tmp/$mounted" "${command[@]}")
  fi
  out=$(cd "$cwd" && "${command[@]}" 2>"$work/err")
  rc=$?
  err=$(cat "$work/err")
  [ -z "$mounted" ] || rmdir "$tmp/$mounted"
}
field() { sed -n "s/^$1=//p" <<<"$out"; }

mkdir "$work/elsewhere" "$work/foreign" "$work/other-version" "$work/probe" "$work/bang!" \
      "$work/cwd" "$work/cwd/relative" "$work/ran"
# A '!' ends the jar's part of a jar URL: a class loader finds the classes of
# a jar in such a folder but cannot hand out its resources.
cp "$jar" "$work/bang!/$lib.jar"
cp "$library" "$work/elsewhere/$lib-elsewhere.so"
library_dir=$(dirname "$library")
# javac and jni.h come from the JDK of the jar tool: the JVM under test may
# be another machine's JRE run by an emulator.
jdk_home=$(dirname "$(dirname "$(readlink -f "$jar_tool")")")
"$jdk_home/bin/javac" -cp "$classes" -d "$work/probe" \
  "$(dirname "$0")/LoaderProbe.java" "$(dirname "$0")/TwoLoadersProbe.java" "$(dirname "$0")/ReloadingProbe.java" ||
  bad "the probes do not compile"
# The folder of the one platform this jar was built for, which the loader
# must ask for.
platform=$("$jar_tool" tf "$jar" | sed -n "s#^\\([^/]*\\)/lib$lib\\.so\$#\\1#p")
# Beside it its SHA-256, which names the cached copy in this user's folder.
mkdir "$work/digest"
(cd "$work/digest" && "$jar_tool" xf "$jar" "$platform/lib$lib.so.sha256")
digest=$(cat "$work/digest/$platform/lib$lib.so.sha256" 2>/dev/null)
[ "$digest" = "$(sha256sum <"$library" | cut -d' ' -f1)" ] ||
  bad "the jar's $platform/lib$lib.so.sha256 holds '$digest', not the library's SHA-256"
size=$(stat -c %s "$library")
cache_of() { echo "$lib-cache-$(id -un "$1" 2>/dev/null | sed 's/[^A-Za-z0-9._-]/_/g' || echo _)"; }
cache_name=$(cache_of "$(id -u)")
copy_name=lib$lib-$digest.so
# Libraries under this library's name that are not it: one without the
# native methods (foreign.c), one whose encrypt gives another token
# (other_version.c), and one in the working folder of some runs and in a
# folder below it, whose constructor leaves a file in $work/ran (intruder.c).
"$cc" -shared -fPIC -o "$work/foreign/lib$lib.so" "$(dirname "$0")/foreign.c" &&
  "$cc" -shared -fPIC -I"$jdk_home/include" -I"$jdk_home/include/linux" \
        -o "$work/other-version/lib$lib.so" "$(dirname "$0")/other_version.c" &&
  "$cc" -shared -fPIC -DRAN_MARK="\"$work/ran/intruder\"" -o "$work/cwd/lib$lib.so" "$(dirname "$0")/intruder.c" &&
  cp "$work/cwd/lib$lib.so" "$work/cwd/relative/lib$lib.so" ||
  bad "the stand-in libraries do not build"

# name | class path | JVM options, separated by ';' | library that must be mapped (jar: the copy cached in $tmp)
while IFS='|' read -r name cp opts want; do
  [ -n "$name" ] && [ "$(part_of "$opts")" = "$part" ] || continue
  IFS=';' read -r -a opts_array <<<"$opts"
  probe -cp "$cp:$work/probe" "${opts_array[@]}"
  if [ "$rc" -ne 0 ]; then bad "$name: probe failed ($rc): $err"; continue; fi
  ok=1
  [ -z "$err" ] || { bad "$name: standard error: $err"; ok=0; }
  [ "$(field token)" = "$token_1_2_3" ] || { bad "$name: token $(field token), want $token_1_2_3"; ok=0; }
  mapped=$(field library)
  left=$(ls -A "$tmp")
  if [ "$want" = jar ]; then
    [ "$mapped" = "$tmp/$cache_name/$copy_name" ] || { bad "$name: mapped $mapped, want $tmp/$cache_name/$copy_name"; ok=0; }
    [ "$(field deleted)" = false ] || { bad "$name: the cached copy was deleted"; ok=0; }
    case "$(field permissions)" in
      rw-------) ;;
      unknown) echo "note: $name: the permissions of the mapped copy are hidden from this user" ;;
      *) bad "$name: the copy has permissions $(field permissions)"; ok=0 ;;
    esac
    [ "$(stat -c %A "$tmp/$cache_name" 2>/dev/null)" = drwx------ ] ||
      { bad "$name: the cache folder is $(stat -c %A "$tmp/$cache_name" 2>&1)"; ok=0; }
    [ "$left" = "$cache_name" ] && [ "$(ls -A "$tmp/$cache_name")" = "$copy_name" ] ||
      { bad "$name: left $left: $(ls -A "$tmp/$cache_name" 2>&1), want the cached copy alone"; ok=0; }
  else
    [ "$mapped" = "$want" ] || { bad "$name: mapped $mapped, want $want"; ok=0; }
    [ "$(field deleted)" = false ] || { bad "$name: $want was deleted"; ok=0; }
    [ -z "$left" ] || { bad "$name: left files behind: $left"; ok=0; }
  fi
  [ $ok -eq 0 ] || echo "ok: $name"
done <<CASES
jar alone caches its copy in this user's folder|$jar||jar
a relative java.io.tmpdir|$jar|-Djava.io.tmpdir=RELTMP|jar
the folder property names where the copy goes|$jar|-Djava.io.tmpdir=$work/elsewhere;-D$folder_property=TMP|jar
the folder property takes a noexec java.io.tmpdir's place|$jar|noexec;-Djava.io.tmpdir=TMP/noexec;-D$folder_property=TMP|jar
a jar in a folder whose name ends in ! is read directly|$work/bang!/$lib.jar||jar
java.library.path comes before the jar|$jar|-Djava.library.path=$library_dir|$library
java.library.path with more than one folder|$jar|-Djava.library.path=$work/no-such-folder:$library_dir|$library
the property comes before java.library.path|$jar|-D$property=$work/elsewhere/$lib-elsewhere.so;-Djava.library.path=$work/foreign|$work/elsewhere/$lib-elsewhere.so
an empty property names no library, and the other ways follow|$jar|-D$property=;-Djava.library.path=$library_dir|$library
a relative property is taken from the working folder|$jar|-D$property=$(realpath --relative-to=. "$work/elsewhere/$lib-elsewhere.so")|$work/elsewhere/$lib-elsewhere.so
java.library.path's working folder, empty and relative entries are not searched|$jar|cwd=$work/cwd;-Djava.library.path=.::relative:|jar
an absolute folder of java.library.path after a relative one is searched|$jar|cwd=$work/cwd;-Djava.library.path=.:$library_dir|$library
CASES
[ -z "$(ls -A "$work/ran")" ] && echo "ok: no library in the working folder ever ran" ||
  bad "a library of the working folder or a relative entry of java.library.path ran"

# When loading fails, one error says why: the library named by the property,
# or a library that is not this one, is named alone (nothing else is tried);
# otherwise every way tried is listed. Reasons are separated by ';', and one
# that starts with '!' must not be said.
# name | class path | JVM options, separated by ';' | reasons
while IFS='|' read -r name cp opts reasons; do
  [ -n "$name" ] && [ "$(part_of "$opts")" = "$part" ] || continue
  IFS=';' read -r -a opts_array <<<"$opts"
  probe -cp "$cp:$work/probe" "${opts_array[@]}"
  if [ "$rc" -ne 3 ]; then bad "$name: exit status $rc, want the UnsatisfiedLinkError (3); $out $err"; continue; fi
  ok=1
  IFS=';' read -r -a wanted <<<"$reasons"
  for want in "${wanted[@]}"; do
    if [ "${want:0:1}" = '!' ]; then
      ! grep -qF -- "${want:1}" <<<"$err" || { bad "$name: the error says '${want:1}':"$'\n'"$err"; ok=0; }
    else
      grep -qF -- "$want" <<<"$err" || { bad "$name: the error does not say '$want':"$'\n'"$err"; ok=0; }
    fi
  done
  # The copy stays cached when the refusal comes after it was written.
  left=$(ls -A "$tmp")
  [ -z "$left" ] || [ "$left" = "$cache_name" ] || { bad "$name: left $left behind"; ok=0; }
  [ $ok -eq 0 ] || echo "ok: $name"
done <<CASES
classes without the library|$classes||system property $property: not set;java.library.path: no lib$lib.so in ;jar resource /$platform/lib$lib.so: no library for os.name=Linux, os.arch=;in the class path or in $classes, which holds one for no platform
an unsupported platform names os.name, os.arch and the jar's platforms|$jar|-Dos.arch=sparcv9|jar resource /linux-sparcv9/lib$lib.so: no library for os.name=Linux, os.arch=sparcv9 in the class path or in $jar, which holds one for $platform
a full temporary folder is named with its property|$jar|full;-Djava.io.tmpdir=TMP/full|jar resource /$platform/lib$lib.so: cannot copy it into $work/tmp.;/full (named by java.io.tmpdir; another folder can be named with -D$folder_property=FOLDER);No space left on device
a full folder named by the folder property is named with it|$jar|full;-D$folder_property=TMP/full|/full (named by $folder_property;No space left on device
class path code without native access is told how to get it|$jar|no-native-access|--enable-native-access=ALL-UNNAMED on the class path;--enable-native-access=com.tovi.mervon.receiver.common.utils on the module path
a security manager's refusal is an UnsatisfiedLinkError|$jar|-Djava.security.manager|system property $property: java.security.AccessControlException: access denied
a property naming no file fails and names it|$jar|-D$property=$work/missing.so|cannot load the native library $work/missing.so named by the system property $property;!jar resource
a property naming a library without the methods fails and names it|$jar|-D$property=$work/foreign/lib$lib.so|the native library $work/foreign/lib$lib.so is not the one;lacks its native methods;!jar resource
a property naming another version fails and names it|$jar|-D$property=$work/other-version/lib$lib.so|the native library $work/other-version/lib$lib.so is not the one;gave AAAAAAAAAAA=, not $token_1_2_3;!jar resource
another library in java.library.path is refused, not passed over|$jar|-Djava.library.path=$work/other-version|the native library $work/other-version/lib$lib.so is not the one;!jar resource
jar without a usable temporary folder|$jar|-Djava.io.tmpdir=$work/no-such-folder|system property $property: not set;java.library.path: ;jar resource /$platform/lib$lib.so: ;no-such-folder
a temporary folder the file system cannot name|$jar|LC_ALL=C;-Djava.io.tmpdir=$work/temp-é|jar resource /$platform/lib$lib.so: java.nio.file.InvalidPathException
a noexec temporary folder is named with the remedy|$jar|noexec;-Djava.io.tmpdir=TMP/noexec|jar resource /$platform/lib$lib.so, copied to $work/tmp.;failed to map segment;mounted noexec;-D$folder_property=FOLDER
amd64 is linux-x86-64|$classes|-Dos.arch=amd64|jar resource /linux-x86-64/lib$lib.so: no library for os.name=Linux, os.arch=amd64 in
x86_64 is linux-x86-64|$classes|-Dos.arch=x86_64|jar resource /linux-x86-64/lib$lib.so: no library for os.name=Linux, os.arch=x86_64 in
aarch64 is linux-aarch64|$classes|-Dos.arch=aarch64|jar resource /linux-aarch64/lib$lib.so: no library for os.name=Linux, os.arch=aarch64 in
arm64 is linux-aarch64|$classes|-Dos.arch=arm64|jar resource /linux-aarch64/lib$lib.so: no library for os.name=Linux, os.arch=arm64 in
arm is linux-arm|$classes|-Dos.arch=arm|jar resource /linux-arm/lib$lib.so: no library for os.name=Linux, os.arch=arm in
s390x is linux-s390x|$classes|-Dos.arch=s390x|jar resource /linux-s390x/lib$lib.so: no library for os.name=Linux, os.arch=s390x in
relative and empty entries of java.library.path are named as not searched|$classes|cwd=$work/cwd;-Djava.library.path=.::relative|java.library.path: no lib$lib.so in .::relative (relative and empty entries are not searched: '.', '', 'relative')
a soft-float ARM JVM is refused by its ABI|$jar|-Dos.arch=arm;-Dsun.arch.abi=gnueabi|jar resource /linux-arm/lib$lib.so: this JVM's ABI is sun.arch.abi=gnueabi, soft float
a Windows JVM looks in win32-x86-64 for the DLL|$classes|-Dos.name=Windows 11;-Dos.arch=amd64|jar resource /win32-x86-64/$lib.dll: no library for os.name=Windows 11, os.arch=amd64 in
CASES

if [ "$part" = full_folder ]; then
  # A temporary folder with room for one copy, taken by the half-written
  # temporary file a JVM killed while writing left in the cache folder: the
  # next start removes it and has room for its copy. The same folder, full,
  # with a fifo at the cache's name: the first call ends at once, with an
  # error that names the folder property.
  tmp=$(mktemp -d "$work/tmp.XXXXXX")
  mkdir "$tmp/full"
  in_full() {
    local setup=$1; shift
    env -u LD_LIBRARY_PATH timeout 60 unshare -rm sh -c 'mount -t tmpfs -o size=$(( ($(stat -c %s "$3") / 4096 + 4) * 4096 )) tmpfs "$1" &&
          cd "$1" && eval "$2" && shift 3 && exec "$@"' sh "$tmp/full" "$setup" "$library" \
      "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$tmp/full" -cp "$jar:$work/probe" LoaderProbe "$tmp/full" 2>&1
  }
  out=$(in_full "mkdir -m 700 $cache_name && cp \"\$3\" $cache_name/.tmp-killed")
  if [ "$(field token)" = "$token_1_2_3" ] && [ "$(field left)" = "$cache_name" ]; then
    echo "ok: a temporary folder filled by a killed JVM's half-written copy gives its room to the next start"
  else
    bad "a temporary folder filled by a killed JVM's half-written copy: $out"
  fi
  out=$(in_full "mkfifo -m 666 $cache_name && head -c \$(( (\$(stat -c %s \"\$3\") / 4096 + 4) * 4096 )) /dev/zero >filler 2>/dev/null; :")
  if grep -q "No space left on device" <<<"$out" && grep -qF -- "-D$folder_property=FOLDER" <<<"$out"; then
    echo "ok: a full temporary folder with a fifo at the cache's name ends the first call with an error naming the folder property"
  else
    bad "a full temporary folder with a fifo at the cache's name: $out"
  fi
fi

# The rest belongs to the parts loading, other_user, killed_jvms,
# restarted_container, swapped_folders and tomcat.
case $part in loading | other_user | killed_jvms | restarted_container | swapped_folders | tomcat) ;; *) exit $fail ;; esac

if [ "$part" = tomcat ]; then
  # A Tomcat of the test's own (CATALINA_BASE in $work, on 127.0.0.1 at a
  # free port) with a webapp that holds the jar: 10 redeploys (a reload
  # makes a new class loader for the webapp each time) each answer right,
  # and the manager's findleaks finds no class loader of a stopped webapp
  # left behind. Stopped with SIGTERM at the end.
  base=$work/tomcat
  mkdir -p "$base/conf" "$base/logs" "$base/temp" "$base/webapps" "$base/work" "$base/app/WEB-INF/lib" \
           "$base/app/WEB-INF/classes" &&
    cp "$jar" "$base/app/WEB-INF/lib/" && cp "$(dirname "$0")/tomcat/web.xml" "$base/app/WEB-INF/" &&
    cp "$(dirname "$0")/tomcat/tomcat-users.xml" "$base/conf/" &&
    "$jdk_home/bin/javac" -cp "$tomcat_home/lib/servlet-api.jar:$jar" -d "$base/app/WEB-INF/classes" \
      "$(dirname "$0")/tomcat/TokenServlet.java" || bad "the webapp does not build"
  tomcat_pid=""
  trap '[ -z "$tomcat_pid" ] || kill "$tomcat_pid" 2>/dev/null; rm -rf "$work"' EXIT
  manager_get() { curl -s -m 60 -u check:check "http://127.0.0.1:$port/manager/text/$1"; }
  for try in 1 2 3; do
    port=$((20000 + RANDOM % 40000))
    ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || continue
    sed -e "s|PORT|$port|; s|MANAGER|$manager|; s|APP|$base/app|" "$(dirname "$0")/tomcat/server.xml" >"$base/conf/server.xml"
    env -u LD_LIBRARY_PATH CATALINA_HOME="$tomcat_home" CATALINA_BASE="$base" CATALINA_TMPDIR="$base/temp" \
      JAVA_HOME="$(dirname "$(dirname "$(readlink -f "$java")")")" JAVA_OPTS="${native_access[*]} ${grant[*]}" \
      "$tomcat_home/bin/catalina.sh" run >"$base/logs/run.log" 2>&1 &
    tomcat_pid=$!
    for wait in $(seq 120); do
      [ "$(curl -s -m 5 "http://127.0.0.1:$port/app/token")" = "$token_1_2_3" ] && break
      kill -0 $tomcat_pid 2>/dev/null || break
      sleep 0.25
    done
    kill -0 $tomcat_pid 2>/dev/null && break
    tomcat_pid=""
  done
  ok=1
  if [ -z "$tomcat_pid" ]; then
    bad "Tomcat does not start: $(tail -20 "$base/logs/run.log")"; ok=0
  else
    for redeploy in $(seq 10); do
      reloaded=$(manager_get "reload?path=/app")
      answer=$(curl -s -m 60 "http://127.0.0.1:$port/app/token")
      [[ $reloaded == OK* ]] && [ "$answer" = "$token_1_2_3" ] ||
        { bad "redeploy $redeploy: $reloaded; the webapp answered $answer"; ok=0; }
    done
    leaks=$(manager_get "findleaks?statusLine=true")
    [ "$leaks" = "OK - No memory leaks found" ] ||
      { bad "findleaks after 10 redeploys: $leaks"; ok=0; }
    kill "$tomcat_pid"
    wait "$tomcat_pid" 2>/dev/null
    tomcat_pid=""
    ! grep -i "SEVERE\|memory leak" "$base/logs/"* ||
      { bad "Tomcat's log warns:"$'\n'"$(grep -i "SEVERE\|memory leak" "$base/logs/"*)"; ok=0; }
  fi
  [ $ok -eq 0 ] || echo "ok: Tomcat 10 redeployed the webapp 10 times, each answering right, and findleaks found none"
  exit $fail
fi

# Starts VICTIMS JVMs (the command after the count) one after another in
# the temporary folder $shared, each first call with the cache in another
# state that makes it write (nothing there, the folder alone, the copy
# altered in place, a half-written temporary file as a JVM killed while
# writing leaves), and kills each with SIGKILL at a random moment of its
# start; tallies in $caught what each left behind at its death. With live
# JVMs beside them, in_place=0 leaves out the copy altered in place: a user
# who writes into a file that a JVM has mapped, or is about to map, changes
# its code under it, which no loader can stop.
in_place=1
kill_victims() {
  local victims=$1 victim pid cache=$shared/$cache_name state
  shift
  caught=""
  for victim in $(seq "$victims"); do
    state=$((victim % 4))
    [ $in_place -eq 1 ] || [ $state -ne 2 ] || state=1
    case $state in
      0) rm -rf "$cache" ;;
      1) rm -f "$cache/$copy_name" ;;
      2) [ ! -f "$cache/$copy_name" ] || printf 'altered' | dd of="$cache/$copy_name" conv=notrunc status=none ;;
      3) [ ! -d "$cache" ] || head -c $((size / 2)) "$library" >"$cache/.tmp-killed-$victim" ;;
    esac
    "$@" -Djava.io.tmpdir="$shared" -cp "$jar:$work/probe" LoaderProbe >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf 0.%03d $((RANDOM % 76 + 5)))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    if [ ! -d "$cache" ]; then caught+=" nothing"
    elif compgen -G "$cache/.tmp-*" >/dev/null; then caught+=" temporary"
    elif [ -f "$cache/$copy_name" ]; then caught+=" copy"
    else caught+=" folder"
    fi
  done
  caught=$(tr ' ' '\n' <<<"$caught" | grep . | sort | uniq -c | tr -s ' \n' ' ')
}
# The bytes of every file under $shared, and at most how many a bounded cache may hold.
bytes_under() { find "$1" -type f -printf '%s\n' | awk '{n += $1} END {print n + 0}'; }
bound=$((3 * size))

if [ "$part" = restarted_container ]; then
  # A container's JVM is process 1 at every start: JVMs killed while
  # loading, each process 1 of a pid namespace of its own, then the next
  # start, process 1 again, which answers and leaves the copy alone.
  # Without shared performance data, which JVMs of the same process id
  # would fight over.
  shared=$(mktemp -d "$work/tmp.XXXXXX")
  in_container=(env -u LD_LIBRARY_PATH "${container[@]}" --kill-child "$java" "${native_access[@]}" "${grant[@]}"
                -XX:-UsePerfData)
  kill_victims 8 "${in_container[@]}"
  out=$("${in_container[@]}" -Djava.io.tmpdir="$shared" -cp "$jar:$work/probe" LoaderProbe "$shared" 2>&1)
  if [ "$(field token)" = "$token_1_2_3" ] && [ "$(ls -A "$shared/$cache_name")" = "$copy_name" ]; then
    echo "ok: 8 JVMs, each process 1, killed while loading (leaving:$caught); the next start, process 1 again," \
         "answered and left the cached copy alone"
  else
    bad "the restarted container's JVM: $out; left $(ls -A "$shared/$cache_name")"
  fi
  exit $fail
fi

if [ "$part" = swapped_folders ]; then
  # Another user who may rename entries in the temporary folder (0777, no
  # sticky bit, named by the folder property, as such a folder must be)
  # swaps every entry named as the library's are for a link to this user's
  # own library folder elsewhere, or for a fifo, and back, again and again,
  # while this user's JVMs start. Every start must end, with the answer or
  # an error that names the folder property. A link swapped in can steer
  # the loader's work by path into the folder it names (docs/security.md):
  # there, nothing but the library's own entries may change, and a copy
  # left there holds the library's bytes.
  race=$(mktemp -d /tmp/swap.XXXXXX)
  chmod 755 "$race" && mkdir -m 777 "$race/shared" && chmod 777 "$race/shared" &&
    mkdir -p -m 700 "$race/app/native" && cp "$library" "$race/app/native/$copy_name" &&
    echo keep >"$race/app/native/keep.txt" &&
    "$cc" -O2 -o "$race/swap_links" "$(dirname "$0")/swap_links.c" && chmod a+rx "$race/swap_links" ||
    bad "the swap race does not set up"
  outside() { (cd "$race/app" && find . ! -name "lib$lib-*" ! -name ".tmp-*" -printf '%p %y %s %m\n' | sort); }
  outside_before=$(outside)
  ok=1 starts=10 answered=0
  for decoy in "$race/app/native" fifo; do
    setpriv --reuid=40002 --regid=40002 --clear-groups "$race/swap_links" "$race/shared" "$lib-" "$decoy" &
    attacker=$!
    sleep 0.2
    for run in $(seq $starts); do
      out=$(timeout 60 env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$race/shared" \
            -D$folder_property="$race/shared" -cp "$jar:$work/probe" LoaderProbe 2>&1)
      rc=$?
      if [ "$(field token)" = "$token_1_2_3" ]; then answered=$((answered + 1))
      elif [ $rc -eq 124 ] || ! grep -qF -- "-D$folder_property=FOLDER" <<<"$out"; then
        bad "swap race ($decoy), start $run ($rc): $out"; ok=0
      fi
    done
    kill "$attacker"
    wait "$attacker" 2>/dev/null
    rm -f "$race/shared/$lib-999999998-1-link"
  done
  outside_after=$(outside)
  [ "$outside_before" = "$outside_after" ] ||
    { bad "swap race: the folder outside changed:"$'\n'"$(diff <(echo "$outside_before") <(echo "$outside_after"))"; ok=0; }
  for copy in "$race/app/native/lib$lib-"*; do
    [ ! -e "$copy" ] || [ "$(sha256sum <"$copy" | cut -d' ' -f1)" = "$digest" ] ||
      { bad "swap race: $copy outside holds other bytes"; ok=0; }
  done
  rm -rf "$race"
  [ $ok -eq 0 ] || echo "ok: $((2 * starts)) starts while another user swapped the library's entries for links and fifos" \
                        "all ended ($answered with the answer, the rest with an error naming the folder property)," \
                        "and nothing outside changed but the library's own entries"
  exit $fail
fi

if [ "$part" = killed_jvms ]; then
  # JVMs killed with SIGKILL at different points of their first call (the
  # folder made, a file half written, a move done), then short command-line
  # runs: each run answers, and the temporary folder holds at most 3 library
  # sizes, with no temporary file left.
  shared=$(mktemp -d "$work/tmp.XXXXXX")
  kill_victims 20 env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}"
  ok=1
  for run in 1 2 3 4 5; do
    out=$(env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$shared" \
          -jar "$jar" encrypt 42 --key 1,2,3 2>&1)
    [ "$out" = "$token_1_2_3" ] || { bad "command-line run $run after the killed JVMs: $out"; ok=0; }
  done
  held=$(bytes_under "$shared")
  [ "$held" -le $bound ] && ! compgen -G "$shared/$cache_name/.tmp-*" >/dev/null ||
    { bad "after 20 killed JVMs and 5 runs the temporary folder holds $held bytes (at most $bound): $(ls -AR "$shared")"; ok=0; }
  [ $ok -eq 0 ] || echo "ok: 20 JVMs killed while loading (leaving:$caught), then 5 command-line runs:" \
                        "each answered, and $held bytes stay, at most 3 library sizes"

  # Two live JVMs that keep loading in 4 class loaders at once, round after
  # round, in one temporary folder while JVMs killed beside them leave what
  # they were writing: every token of both is right, and what stays is
  # bounded by the class loaders held at once, plus at most a killed JVM's
  # temporary file until the next start.
  shared=$(mktemp -d "$work/tmp.XXXXXX")
  for jvm in 1 2; do
    env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$shared" \
      -cp "$work/probe" ReloadingProbe "$jar" "$token_1_2_3" 12 4 >"$work/live$jvm" 2>&1 &
    live[$jvm]=$!
  done
  in_place=0
  kill_victims 6 env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}"
  ok=1
  for jvm in 1 2; do
    wait ${live[$jvm]} && grep -qx "rounds=12" "$work/live$jvm" ||
      { bad "live JVM $jvm beside another: $(cat "$work/live$jvm")"; ok=0; }
  done
  out=$(env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$shared" \
        -jar "$jar" encrypt 42 --key 1,2,3 2>&1)
  held=$(bytes_under "$shared")
  [ "$out" = "$token_1_2_3" ] && [ "$held" -le $((5 * size)) ] || { bad "after two live JVMs: $out; $held bytes: $(ls -AR "$shared")"; ok=0; }
  [ $ok -eq 0 ] || echo "ok: two live JVMs, 4 class loaders at once for 12 rounds each in one temporary folder," \
                        "beside 6 JVMs killed there (leaving:$caught): every token right, $held bytes stay"
  exit $fail
fi

# Another user of the machine. In a shared folder without the sticky bit
# (0777) they rename a library of their own over whatever appears there, and
# into whatever folder appears there: named as java.io.tmpdir, the folder is
# refused with an error naming the folder property; named by that property,
# it is used, and every run answers. In a shared folder with the sticky bit
# (as /tmp) they plant at the name of this user's cache folder a fifo, a
# folder holding their library under the copy's name, or a link to it, and
# the same with the folder full: each first call ends within seconds, with
# the answer or an error that names the folder property. Their library's
# constructor must never run in this user's JVM.
if [ "$part" = other_user ]; then
  # Under /tmp, not in $work, which is root's alone; each user can read what it must.
  race=$(mktemp -d /tmp/race.XXXXXX)
  chmod 755 "$race" && mkdir -m 777 "$race/shared" "$race/ran" && chmod 777 "$race/shared" "$race/ran" &&
    cp "$jar" "$race/$lib.jar" && cp -r "$work/probe" "$race/probe" && chmod -R a+rX "$race/$lib.jar" "$race/probe" &&
    "$cc" -O2 -o "$race/rename_over" "$(dirname "$0")/rename_over.c" &&
    "$cc" -shared -fPIC -DRAN_MARK="\"$race/ran/it\"" -o "$race/own.so" "$(dirname "$0")/intruder.c" &&
    chmod a+rx "$race/rename_over" "$race/own.so" ||
    bad "the rename race does not set up"
  as_user() { env -u LD_LIBRARY_PATH timeout 60 setpriv --reuid="$1" --regid="$1" --clear-groups "${@:2}"; }
  user_cache=$(cache_of 40001)
  setpriv --reuid=40002 --regid=40002 --clear-groups "$race/rename_over" "$race/shared" "$race/own.so" "$copy_name" &
  attacker=$!
  sleep 0.2
  ok=1
  for run in 1 2 3 4 5 6; do
    options=(-Djava.io.tmpdir="$race/shared")
    [ $((run % 2)) -eq 0 ] || options+=(-D$folder_property="$race/shared")
    out=$(as_user 40001 "$java" "${native_access[@]}" "${grant[@]}" "${options[@]}" -cp "$race/$lib.jar:$race/probe" LoaderProbe 2>&1)
    if [ $((run % 2)) -eq 1 ]; then
      [ "$(field token)" = "$token_1_2_3" ] || { bad "rename race, named by the property, run $run: $out"; ok=0; }
    else
      grep -q "without the sticky bit" <<<"$out" && grep -qF -- "-D$folder_property=FOLDER" <<<"$out" ||
        { bad "rename race, named as java.io.tmpdir, run $run: $out"; ok=0; }
    fi
    [ ! -e "$race/ran/it" ] || { bad "rename race, run $run: the other user's library ran in this JVM"; ok=0; break; }
  done
  kill "$attacker"
  wait "$attacker" 2>/dev/null
  [ $ok -eq 0 ] || echo "ok: a shared folder without the sticky bit is refused unless named by the folder property," \
                        "and there another user renaming a library over every entry never gets it loaded"

  # name | what the other user plants at the cache's name | the folder full (1) or not
  while IFS='|' read -r name plant full; do
    [ -n "$name" ] || continue
    shared="$race/sticky"
    rm -rf "$shared" "$race/theirs" && mkdir -m 1777 "$shared" "$race/theirs" && chmod 1777 "$shared" &&
      cp "$race/own.so" "$race/theirs/$copy_name" && chown -R 40002:40002 "$race/theirs" || bad "$name: no sticky folder"
    [ "$full" = 1 ] || as_user 40002 sh -c "cd '$shared' && $plant" || bad "$name: the other user cannot plant"
    run=(env -u LD_LIBRARY_PATH timeout 60 setpriv --reuid=40001 --regid=40001 --clear-groups "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$shared" -cp "$race/$lib.jar:$race/probe" LoaderProbe)
    if [ "$full" = 1 ]; then
      # Full but for the planted entry, in a mount namespace of root's own.
      run=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -t tmpfs -o size=64k,mode=1777 tmpfs "$1" &&
             (cd "$1" && setpriv --reuid=40002 --regid=40002 --clear-groups sh -c "$2" &&
              head -c 1m /dev/zero >"$1/filler" 2>/dev/null; :) && shift 2 && exec "$@"' sh "$shared" "$plant" "${run[@]}")
    fi
    started=$SECONDS
    out=$("${run[@]}" 2>&1)
    rc=$?
    took=$((SECONDS - started))
    ok=1
    [ $rc -ne 124 ] && [ $took -le 20 ] || { bad "$name: the first call did not end ($rc, $took s)"; ok=0; }
    [ "$(field token)" = "$token_1_2_3" ] || grep -qF -- "-D$folder_property=FOLDER" <<<"$out" ||
      { bad "$name: neither the answer nor an error naming the folder property: $out"; ok=0; }
    [ ! -e "$race/ran/it" ] || { bad "$name: the other user's library ran in this JVM"; ok=0; rm -f "$race/ran/it"; }
    [ $ok -eq 0 ] || echo "ok: $name: the first call ended in $took s with $( [ -n "$(field token)" ] && echo the answer || echo an error naming the folder property)"
  done <<CASES
another user's fifo at the cache's name|mkfifo -m 666 $user_cache|0
another user's folder holding their library under the copy's name|mkdir -m 755 $user_cache && cp ../theirs/$copy_name $user_cache/|0
another user's link at the cache's name to a folder holding their library|ln -s ../theirs $user_cache|0
another user's fifo at the cache's name, the folder full|mkfifo -m 666 $user_cache|1
CASES
  rm -rf "$race"
  exit $fail
fi

# The first class loader takes the library from java.library.path; the JVM
# refuses that file to the second, which must fall through to the jar's copy.
tmp=$(mktemp -d "$work/tmp.XXXXXX")
out=$(env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$tmp" -Djava.library.path="$library_dir" \
      -cp "$work/probe" TwoLoadersProbe "$jar" 2>&1)
if [ "$out" = "$token_1_2_3"$'\n'"$token_1_2_3" ]; then
  echo "ok: a second class loader in the same JVM loads its own copy"
else
  bad "two class loaders: $out"
fi

# A later JVM of the same user reuses the cached copy, writing nothing; a
# copy altered in place is never loaded, and the next start replaces it.
tmp=$(mktemp -d "$work/tmp.XXXXXX")
cached=$tmp/$cache_name/$copy_name
start_once() {
  out=$(env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$tmp" \
        -cp "$jar:$work/probe" LoaderProbe "$tmp" 2>&1)
}
start_once
first=$(stat -c '%i %y' "$cached" 2>&1)
start_once
ok=1
[ "$(field token)" = "$token_1_2_3" ] && [ "$(field library)" = "$cached" ] || { bad "a warm start: $out"; ok=0; }
[ "$(stat -c '%i %y' "$cached" 2>&1)" = "$first" ] && [ "$(ls -A "$tmp/$cache_name")" = "$copy_name" ] ||
  { bad "a warm start wrote: $first, now $(stat -c '%i %y' "$cached" 2>&1); $(ls -A "$tmp/$cache_name")"; ok=0; }
printf 'altered' | dd of="$cached" conv=notrunc status=none
start_once
[ "$(field token)" = "$token_1_2_3" ] && [ "$(field library)" = "$cached" ] &&
  [ "$(sha256sum <"$cached" | cut -d' ' -f1)" = "$digest" ] && [ "$(ls -A "$tmp/$cache_name")" = "$copy_name" ] ||
  { bad "the start after the copy was altered in place: $out; $(ls -A "$tmp/$cache_name")"; ok=0; }
[ $ok -eq 0 ] || echo "ok: a later JVM reuses the cached copy writing nothing, and a copy altered in place is replaced, not loaded"

# Class loaders held at once, as webapps or redeploys not yet collected:
# each takes a copy of its own; once collected (weak references cleared),
# their copies are reused, so the folder holds one per loader held at once.
tmp=$(mktemp -d "$work/tmp.XXXXXX")
out=$(env -u LD_LIBRARY_PATH "$java" "${native_access[@]}" "${grant[@]}" -Djava.io.tmpdir="$tmp" \
      -cp "$work/probe" ReloadingProbe "$jar" "$token_1_2_3" 3 4 2>&1)
copies=$(ls -A "$tmp/$cache_name" 2>&1 | sort | tr '\n' ' ')
want_copies=$(for n in "" -1 -2 -3; do echo "lib$lib-$digest$n.so"; done | sort | tr '\n' ' ')
if [ "$(field rounds)" = 3 ] && [ "$copies" = "$want_copies" ] && [ "$(grep -o "lib$lib-$digest[-0-9]*\.so" <<<"$(field copies)" | wc -l)" = 4 ]; then
  echo "ok: 4 class loaders at once, 3 rounds, each round's collected: 4 copies, reused"
else
  bad "4 class loaders at once, 3 rounds: $out; the cache holds $copies"
fi

# Java 8 reads class files up to major version 52, and no further than the
# jar's root: a class under META-INF/versions/N/ is read by Java N and later
# alone, and may be as new as Java N (major version 44 + N).
mkdir "$work/unpacked"
(cd "$work/unpacked" && "$jar_tool" xf "$jar")
while IFS= read -r class; do
  entry=${class#"$work/unpacked/"}
  newest=52 reader=8
  if [[ $entry =~ ^META-INF/versions/([0-9]+)/ ]]; then reader=${BASH_REMATCH[1]} newest=$((44 + reader)); fi
  major=$(od -An -tu1 -j6 -N2 "$class" | awk '{print $1 * 256 + $2}')
  [ "$major" -le $newest ] || bad "$entry has class file version $major, newer than Java $reader"
done < <(find "$work/unpacked" -name '*.class')
[ $fail -ne 0 ] || echo "ok: every class in the jar runs on Java 8, and each versioned one on its Java"

# Maven takes the jar with the pom next to it, and finds the same pom inside;
# the jar's coordinates carry its platform as their classifier, which the jar
# of every platform lacks; the sources jar holds the source of every class.
pom=${jar%.jar}.pom
sources=${jar%.jar}-sources.jar
pom_value() { sed -n "s|^  <$1>\(.*\)</$1>\$|\1|p" "$pom"; }
group=$(pom_value groupId) artifact=$(pom_value artifactId) version=$(pom_value version)
manifest=$(tr -d '\r' <"$work/unpacked/META-INF/MANIFEST.MF")
maven_dir=$work/unpacked/META-INF/maven/$group/$artifact
ok=1
[ -n "$group" ] && [ "$artifact" = "$lib" ] && grep -qx "Implementation-Version: $version" <<<"$manifest" ||
  { bad "the pom names $group:$artifact:$version; the manifest: $manifest"; ok=0; }
cmp -s "$pom" "$maven_dir/pom.xml" || { bad "the jar does not hold the pom next to it in ${maven_dir#"$work/unpacked/"}"; ok=0; }
[ "$(sort "$maven_dir/pom.properties" 2>/dev/null)" = "$(printf 'artifactId=%s\nclassifier=%s\ngroupId=%s\nversion=%s' "$artifact" "$platform" "$group" "$version")" ] ||
  { bad "pom.properties does not name $group:$artifact:$version with the classifier $platform: $(cat "$maven_dir/pom.properties")"; ok=0; }
[ $ok -eq 0 ] || echo "ok: the Maven pom lies next to the jar and inside it, with the jar's version and its platform's classifier"

# The jar is the named module the README gives, for Java 9 and later only:
# it exports the class's package, and its main class is the command line.
module=com.tovi.mervon.receiver.common.utils
descriptor=$("$jar_tool" --describe-module --file "$jar" --release 9 2>&1)
ok=1
grep -qx "Multi-Release: true" <<<"$manifest" || { bad "the manifest does not say Multi-Release: true: $manifest"; ok=0; }
[ -e "$work/unpacked/META-INF/versions/9/module-info.class" ] && [ ! -e "$work/unpacked/module-info.class" ] ||
  { bad "the module descriptor is not META-INF/versions/9/module-info.class alone"; ok=0; }
for want in "^$module jar:" "^exports $module\$" "^contains $module.cli\$" "^main-class $module.cli.Main\$"; do
  grep -q -- "$want" <<<"$descriptor" || { bad "the module descriptor does not say /$want/: $descriptor"; ok=0; }
done
[ $ok -eq 0 ] || echo "ok: the jar is the module $module for Java 9 and later, exporting its package"

# The module path, with the module's main class or the command line's named,
# and an image that jlink links from the jar with a launcher of the command
# line, the module's native access granted by the image's own options. From
# Java 24 on native access is refused where not granted (the image's options
# refuse it too), and nothing may be said about it.
# name | standard output (an extended regex for each whole line, separated by ';'; empty: the known token) | run
# jlink's launcher is a shell script that does not quote its own folder, so
# the image goes where the path has no space.
image=$(mktemp -d "${TMPDIR:-/tmp}/jlink-image.XXXXXX") && rmdir "$image" || exit 1
trap 'rm -rf "$work" "$image"' EXIT
jlink=$(dirname "$(readlink -f "$java")")/jlink
if [ -x "$jlink" ]; then
  "$jlink" --module-path "$jar" --add-modules "$module" --output "$image" \
    "--add-options= --enable-native-access=$module ${native_access[*]}" --launcher "tea=$module" >"$work/jlink.log" 2>&1 ||
    bad "jlink does not link the module: $(cat "$work/jlink.log")"
fi
while IFS='|' read -r name want run; do
  [ -n "$name" ] || continue
  if [[ $run == *'$image'* ]] && [ ! -x "$jlink" ]; then
    echo "skip: $name (no jlink beside $java)"; continue
  fi
  tmp=$(mktemp -d "$work/tmp.XXXXXX")
  eval "command=($run)"
  out=$(env -u LD_LIBRARY_PATH "${command[@]}" 2>"$work/err")
  rc=$?
  IFS=';' read -ra want_lines <<<"${want:-$token_1_2_3}"
  mapfile -t out_lines <<<"$out"
  matched=1
  [ ${#out_lines[@]} = ${#want_lines[@]} ] || matched=0
  for i in "${!want_lines[@]}"; do
    grep -qxE -- "${want_lines[$i]}" <<<"${out_lines[$i]:-}" || matched=0
  done
  if [ "$rc" = 0 ] && [ $matched = 1 ] && [ ! -s "$work/err" ] &&
     { [ -z "$(ls -A "$tmp")" ] || [ "$(ls -A "$tmp")" = "$cache_name" ]; }; then
    echo "ok: $name"
  else
    bad "$name: exit status $rc, printed '$out', left '$(ls -A "$tmp")', standard error: $(cat "$work/err")"
  fi
done <<'CASES'
the module path runs the command line by its name||"$java" "${native_access[@]}" "${module_grant[@]}" -Djava.io.tmpdir="$tmp" --module-path "$jar" -m "$module/$module.cli.Main" encrypt 42 --key 1,2,3
the module path runs the module's main class||"$java" "${native_access[@]}" "${module_grant[@]}" -Djava.io.tmpdir="$tmp" --module-path "$jar" -m "$module" encrypt 42 --key 1,2,3
a jlink image's launcher runs the command line||"$image/bin/tea" encrypt 42 --key 1,2,3
a jlink image's java runs the module with the access it was linked with||"$image/bin/java" -Djava.io.tmpdir="$tmp" -m "$module" encrypt 42 --key 1,2,3
the module path's --version reads the jar's manifest|algorithmHttpIotEndDecMervon [0-9]+\.[0-9]+\.[0-9]+;default key check value: [0-9a-f]{6}|"$java" "${native_access[@]}" "${module_grant[@]}" -Djava.io.tmpdir="$tmp" --module-path "$jar" -m "$module" --version
a jlink image names its module as where the library's copy came from|/.+/libalgorithmHttpIotEndDecMervon-[0-9a-f]{64}\.so \(the jar's copy, from jrt:/com\.tovi\.mervon\.receiver\.common\.utils\);default key check value: [0-9a-f]{6}|"$image/bin/java" -Djava.io.tmpdir="$tmp" -m "$module" library
a jlink image keeps no manifest, and gives its check value without a version|algorithmHttpIotEndDecMervon \(version unknown: not run from its jar\);default key check value: [0-9a-f]{6}|"$image/bin/tea" --version
CASES

ok=1
"$jar_tool" tf "$sources" >"$work/sources.txt" || bad "no sources jar at $sources"
while IFS= read -r class; do
  class=${class#"$work/unpacked/"}
  class=${class#META-INF/versions/*/}
  grep -qx "${class%.class}.java" "$work/sources.txt" || { bad "the sources jar lacks ${class%.class}.java"; ok=0; }
done < <(find "$work/unpacked" -name '*.class' ! -name '*$*')
[ $ok -eq 0 ] || echo "ok: the sources jar holds the source of every class"

# The javadoc jar documents the public class's contract: the three methods,
# the key words and each case that gives null; the loader stays out of it.
ok=1
mkdir "$work/javadoc"
(cd "$work/javadoc" && "$jar_tool" xf "${jar%.jar}-javadoc.jar") || bad "no javadoc jar at ${jar%.jar}-javadoc.jar"
page=$work/javadoc/com/tovi/mervon/receiver/common/utils/Base64TeaJniUtils.html
text=$(sed 's/<[^>]*>//g; s/&nbsp;/ /g' "$page" 2>/dev/null | tr -s ' \n' ' ')
for want in 'encrypt(String number, int a, int b, int c)' 'decrypt(String token, int a, int b, int c)' \
            'encryptForHex(String hexComma, int a, int b, int c)' '0, 0, 0 selects the default key' \
            'or null for a null number' 'not a multiple of 4 bytes long' 'does not convert' 'modified UTF-8'; do
  grep -qF -- "$want" <<<"$text" || { bad "the javadoc page of Base64TeaJniUtils does not say '$want'"; ok=0; }
done
[ ! -e "$work/javadoc/com/tovi/mervon/receiver/common/utils/NativeLibraryLoader.html" ] ||
  { bad "the javadoc jar documents the loader"; ok=0; }
[ $ok -eq 0 ] || echo "ok: the javadoc jar documents the three methods, the key words and each null"
bash "$(dirname "$0")/check_native_image.sh" "$jar_tool" "$jar" || fail=1
exit $fail
