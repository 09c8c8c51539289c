#!/usr/bin/env bash
# Runs the README's first command (scripts/demo.sh), then the commands of its
# "Building from source" as written there, in a minimal Debian made by
# debootstrap with only what `setup.sh build` installs: an install step the
# build needs but the set-up script forgets, or a test tool the plain build
# asks for, cannot hide behind the packages of the machine at hand.
# Needs root (debootstrap, chroot, mounting /proc) and Debian's mirror.
# usage: check_fresh_debian.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
suite=${TEA_FRESH_SUITE:-bookworm}
mirror=${TEA_FRESH_MIRROR:-http://deb.debian.org/debian}
root=$work/root

cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
}
trap cleanup EXIT
cleanup
rm -rf "$work"
mkdir -p "$work"

echo "debootstrap --variant=minbase $suite"
if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -20 "$work/debootstrap.log"; echo "FAIL: debootstrap"; exit 1
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"

# The source tree only (no build folder): nothing built here reaches the chroot.
mkdir "$root/src"
git -C "$src" ls-files -z --cached --others --exclude-standard | (cd "$src" && xargs -0 tar -cf - --) | tar -xf - -C "$root/src"
# A key file of the operator's own (not the tests' one) shows that the
# setting from the environment reaches the build.
head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$root/src/operator-key.txt"

in_chroot() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}

if in_chroot TEA_DEFAULT_KEY_FILE=/src/operator-key.txt bash /src/scripts/demo.sh >"$work/demo.log" 2>&1; then
  if ! grep -q 'decrypt(token, 0, 0, 0) *= 0000002a00000000' "$work/demo.log"; then
    cat "$work/demo.log"; echo "FAIL: the demonstration's round trip through the JVM"; exit 1
  fi
  echo "ok: scripts/demo.sh works in a fresh $suite"
else
  tail -30 "$work/demo.log"; echo "FAIL: scripts/demo.sh in a fresh $suite"; exit 1
fi

# The README's commands, taken from its code blocks as they stand.
awk '/^## / { section = ($0 == "## Building from source") }
     section && /^```/ { block = !block; next }
     section && block' "$src/README.md" >"$root/src/readme-build.sh"
if ! grep -q '^cmake --install' "$root/src/readme-build.sh"; then
  cat "$root/src/readme-build.sh"; echo "FAIL: no build commands under the README's \"Building from source\""; exit 1
fi
if ! in_chroot bash -c 'cd /src && bash scripts/setup.sh build && bash -euxo pipefail readme-build.sh' \
     >"$work/readme-build.log" 2>&1; then
  tail -30 "$work/readme-build.log"; echo "FAIL: the README's build in a fresh $suite"; exit 1
fi
missing=()
for file in src/build/libalgorithmHttpIotEndDecMervon.so src/build/algorithmHttpIotEndDecMervon.jar \
            opt/tea/include/tea_codec.h opt/tea/lib/libalgorithmHttpIotEndDecMervon.so; do
  [ -e "$root/$file" ] || missing+=("/$file")
done
if [ ${#missing[@]} -gt 0 ]; then
  tail -30 "$work/readme-build.log"; echo "FAIL: the README's build made no ${missing[*]}"; exit 1
fi
if ! grep -q 'The tests are left out, for want of .*scripts/setup.sh test' "$work/readme-build.log"; then
  tail -30 "$work/readme-build.log"; echo "FAIL: the README's build does not say which tools the tests lack"; exit 1
fi
echo "ok: the README's build from source works in a fresh $suite, the tests left out with their installing command named"
