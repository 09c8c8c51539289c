#!/usr/bin/env bash
# Follows the README and docs/ as a new user on a fresh Debian would, in a
# minimal Debian made by debootstrap, with nothing installed but what the
# documents' own commands install: an install step they forget, or a test
# tool the plain build asks for, cannot hide behind the packages of the
# machine at hand. In order: the README's first command (scripts/demo.sh);
# its Java lines as a program; its command-line block; its "Building from
# source" with the install; the C programs of docs/building.md through the
# installed CMake package and through pkg-config; the installed jar with
# the installed library on its path, on the class path, on its own, on the
# module path and in a jlink image; docs/security.md's new
# default key; the commands that make a key, each run a second time, which
# must keep the key they made; and the cross build of docs/building.md after the install
# step it names. The commands are the documents' own: each fenced block that
# follows a line "<!-- fresh-debian: NAME -->" is run as written
# (doc_blocks.sh), so the documents and this check cannot drift apart.
# Needs root (debootstrap, chroot, mounting /proc) and Debian's mirror.
# usage: check_fresh_debian.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
suite=${TEA_FRESH_SUITE:-bookworm}
mirror=${TEA_FRESH_MIRROR:-http://deb.debian.org/debian}
root=$work/root blocks=/tmp place="a fresh $suite"
. "$src/tests/lib/check_lib.sh"
. "$src/tests/fresh/doc_blocks.sh"

# The README's Java lines must be the program's, character for character
# but for indentation, before anything is downloaded.
java_lines=$(doc_block "$src/README.md" "<!-- fresh-debian: java -->")
if [ -z "$java_lines" ]; then
  echo "FAIL: no block fresh-debian: java in README.md"; exit 1
fi
while read -r line; do
  if ! sed 's/^ *//' "$src/examples/TokenDemo.java" | grep -xF -- "$line" >/dev/null; then
    echo "FAIL: the README's Java line '$line' is not in examples/TokenDemo.java"; exit 1
  fi
done <<<"$java_lines"
echo "ok: the README's Java lines are those of examples/TokenDemo.java"

cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
}
trap cleanup EXIT
cleanup
rm -rf "$work"
mkdir -p "$work"

start=$SECONDS
echo "debootstrap --variant=minbase $suite"
if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -20 "$work/debootstrap.log"; echo "FAIL: debootstrap"; exit 1
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
echo "ok: a minimal $suite ($((SECONDS - start)) s)"

# The source tree only (no build folder): nothing built here reaches the chroot.
mkdir "$root/src"
git -C "$src" ls-files -z --cached --others --exclude-standard | (cd "$src" && xargs -0 tar -cf - --) | tar -xf - -C "$root/src"
# A key file of the operator's own (not the tests' one) shows that the
# setting from the environment reaches the build.
head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$root/src/operator-key.txt"

in_chroot() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}

# FILE NAME DIR KEY: the block NAME of FILE, which has run once and made the
# key file KEY, run again: it must fail, saying that it does not overwrite
# the file, and leave the file as it was, its owner's alone.
run_block_again() {
  local file=$1 name=$2 dir=$3 key=$root$4 before
  before=$(sha256sum <"$key")
  if in_chroot bash -c "cd $dir && bash -euxo pipefail $blocks/$name.sh" >"$work/$name-again.log" 2>&1; then
    echo "FAIL: the $name commands of $file, run twice, did not fail on the key file they had made"; exit 1
  fi
  if ! grep -q "$4: cannot overwrite existing file" "$work/$name-again.log"; then
    tail -30 "$work/$name-again.log"; echo "FAIL: the $name commands of $file, run twice, did not say they keep $4"; exit 1
  fi
  if [ "$(sha256sum <"$key")" != "$before" ] || [ "$(stat -c %a "$key")" != 600 ]; then
    echo "FAIL: the $name commands of $file, run twice, changed $4"; exit 1
  fi
  echo "ok: the $name commands of $file, run twice, keep the key file they made"
}

start=$SECONDS
if in_chroot TEA_DEFAULT_KEY_FILE=/src/operator-key.txt bash /src/scripts/demo.sh >"$work/demo.log" 2>&1; then
  expect_lines demo "decrypt(token, 0, 0, 0)             = $KNOWN_PLAIN"
  echo "ok: scripts/demo.sh works in a fresh $suite ($((SECONDS - start)) s)"
else
  tail -30 "$work/demo.log"; echo "FAIL: scripts/demo.sh in a fresh $suite"; exit 1
fi
run_block README.md java-program /src
expect_lines java-program "decrypt(token, 0, 0, 0)             = $KNOWN_PLAIN" \
  "decrypt(hex, 1, 2, 3)               = 0a1b2c2c3d000000"
run_block README.md command-line /src/build/demo
# The check value the jar gives is the one its build printed for the key.
check_value=$(sed -n "s/^-- The default key's check value: //p" "$root/src/build/demo/configure.log")
expect_lines command-line "$KNOWN_TOKEN" EXyE5hFPbVA= "$KNOWN_PLAIN 42" "0000000700000000 7" \
  "default key check value: ${check_value:-none printed}"

# The build from source after `setup.sh build` alone: configure must leave
# the tests out, naming the smallest set that installs their tools.
in_chroot bash /src/scripts/setup.sh build >"$work/setup-build.log" 2>&1 ||
  { cat "$work/setup-build.log"; echo "FAIL: setup.sh build"; exit 1; }
run_block README.md key /src
run_block_again README.md key /src /secure/tea-default-key.txt
run_block README.md build /src
missing=()
for file in src/build/libalgorithmHttpIotEndDecMervon.so src/build/algorithmHttpIotEndDecMervon.jar \
            opt/tea/include/tea_codec.h opt/tea/lib/libalgorithmHttpIotEndDecMervon.so; do
  [ -e "$root/$file" ] || missing+=("/$file")
done
if [ ${#missing[@]} -gt 0 ]; then
  tail -30 "$work/build.log"; echo "FAIL: the README's build made no ${missing[*]}"; exit 1
fi
if ! grep -q '^-- The tests are left out, for want of .*`bash /src/scripts/setup.sh host-test` installs them' "$work/build.log"; then
  tail -30 "$work/build.log"; echo "FAIL: the README's build does not say which tools the tests lack and which set installs them"; exit 1
fi
echo "ok: the README's build leaves the tests out, naming setup.sh host-test"

# The C programs, run as a user would, with the loader's default search:
# each must find the installed library through what its build recorded.
in_chroot apt-get install -y -qq --no-install-recommends pkg-config >"$work/pkg-config.log" 2>&1 ||
  { cat "$work/pkg-config.log"; echo "FAIL: apt-get install pkg-config"; exit 1; }
run_block docs/building.md c-cmake /src
expect_lines c-cmake "$KNOWN_TOKEN $KNOWN_PLAIN"
run_block docs/building.md c-pkg-config /src
expect_lines c-pkg-config "$KNOWN_TOKEN $KNOWN_PLAIN"
# Which library the installed jar's class takes, with the installed one on
# its library path.
run_block docs/building.md library-path /opt/tea/share/java
expect_lines library-path "/opt/tea/lib/libalgorithmHttpIotEndDecMervon.so (found in java.library.path)"
# The jar on the class path, with the README's program as the service's App,
# and with the option that grants it native access.
sed 's/TokenDemo/App/g' "$src/examples/TokenDemo.java" >"$root/opt/tea/share/java/App.java"
run_block docs/building.md class-path /opt/tea/share/java
expect_lines class-path "decrypt(token, 0, 0, 0)             = $KNOWN_PLAIN"
run_block docs/building.md native-access /opt/tea/share/java
expect_lines native-access "decrypt(token, 0, 0, 0)             = $KNOWN_PLAIN"
# The jar's own copy, and the jar as a module and in a jlink image.
run_block docs/building.md jar-answers /opt/tea/share/java
expect_lines jar-answers "$KNOWN_TOKEN"
if ! grep -qE '^/.+/libalgorithmHttpIotEndDecMervon-[0-9a-f]{64}\.so \(the jar.s copy, from .+\)$' "$work/jar-answers.log"; then
  tail -30 "$work/jar-answers.log"; echo "FAIL: the jar-answers commands did not name the jar's copy"; exit 1
fi
run_block docs/building.md module-path /opt/tea/share/java
if [ "$(grep -cxF -- "$KNOWN_TOKEN" "$work/module-path.log")" != 2 ]; then
  tail -30 "$work/module-path.log"; echo "FAIL: the module path and the jlink image did not each print $KNOWN_TOKEN"; exit 1
fi

library=$root/src/build/libalgorithmHttpIotEndDecMervon.so
before=$(stat -L -c %Y "$library")
sleep 1
# The block must make its folder itself, as on a machine without the README's.
rm -rf "$root/secure"
run_block docs/security.md new-key /src
if [ "$(stat -c %a "$root/secure")" != 700 ] || [ "$(stat -c %a "$root/secure/tea-default-key.txt")" != 600 ]; then
  echo "FAIL: the new key's folder and file are $(stat -c %a "$root/secure") and $(stat -c %a "$root/secure/tea-default-key.txt"), not 700 and 600"; exit 1
fi
if [ "$(stat -L -c %Y "$library")" = "$before" ]; then
  echo "FAIL: the new default key did not rebuild the library"; exit 1
fi
run_block_again docs/security.md new-key /src /secure/tea-default-key.txt

run_block docs/building.md cross-build /src
if ! in_chroot readelf -h /src/build/aarch64/libalgorithmHttpIotEndDecMervon.so | grep 'Machine: *AArch64' >/dev/null; then
  echo "FAIL: the cross build made no aarch64 library"; exit 1
fi
echo "ok: the README and docs/ work as written in a fresh $suite ($SECONDS s in all)"
