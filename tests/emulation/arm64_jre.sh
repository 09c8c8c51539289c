#!/usr/bin/env bash
# Makes DIR/java: Debian's arm64 JRE run by qemu-aarch64, for the Java, jar
# and command-line tests of the aarch64 build. The packages are downloaded
# and unpacked into DIR, never installed: installing them would replace the
# build machine's own. The C and C++ runtimes come from the cross toolchain
# under /usr/aarch64-linux-gnu. A second run with the same package versions
# keeps what DIR holds. Needs root the first time on a machine (dpkg
# --add-architecture arm64 and apt-get update).
# usage: arm64_jre.sh DIR
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
packages=(openjdk-17-jre-headless:arm64 zlib1g:arm64)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
fi
versions() { apt-cache policy "${packages[@]}" | awk '/^[^ ]/ {p=$1} /Candidate:/ {print p, $2}'; }
wanted=$(versions)
if [ -z "$wanted" ] || grep -q '(none)' <<<"$wanted"; then
  $sudo apt-get update -qq
  wanted=$(versions)
fi

if [ "$(cat "$dir/versions" 2>/dev/null)" != "$wanted" ]; then
  rm -rf "$dir/debs" "$dir/root" "$dir/versions"
  mkdir -p "$dir/debs" "$dir/root"
  # As root apt cannot hand the download to its _apt user in a folder of
  # root's; it says so, and downloads as root.
  (cd "$dir/debs" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" "${packages[@]}")
  for deb in "$dir"/debs/*.deb; do dpkg-deb -x "$deb" "$dir/root"; done
  rm -rf "$dir/debs"
  echo "$wanted" >"$dir/versions"
fi

# The C1 compiler alone and the serial collector: under emulation the C2
# compiler's work and the collector's threads cost more than they save (a
# JUnit run takes half the time).
java_home=$(dirname "$(dirname "$(find "$dir/root/usr/lib/jvm" -path '*/bin/java' | head -1)")")
cat >"$dir/java" <<WRAPPER
#!/bin/sh
# Debian's arm64 JRE (unpacked by tests/emulation/arm64_jre.sh) under qemu-aarch64.
exec qemu-aarch64 -L /usr/aarch64-linux-gnu \\
  -E LD_LIBRARY_PATH="$dir/root/usr/lib/aarch64-linux-gnu:$dir/root/lib/aarch64-linux-gnu" \\
  "$java_home/bin/java" -XX:TieredStopAtLevel=1 -XX:+UseSerialGC "\$@"
WRAPPER
chmod +x "$dir/java"
echo "$dir/java"
