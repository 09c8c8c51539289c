#!/usr/bin/env bash
# Makes DIR/<platform>/java for each platform of cmake/platforms.txt with a
# JRE: Debian's openjdk-17-jre-headless of the row's architecture, run by the
# row's qemu-user, for the Java, jar and command-line tests of that build. The packages are downloaded and unpacked into DIR, never installed:
# installing them would replace the build machine's own. The C and C++
# runtimes come from the cross toolchain under /usr/<triple>. A second run
# with the same package versions keeps what DIR holds. Needs root the first
# time on a machine (dpkg --add-architecture and apt-get update). Prints one
# line PLATFORM=JAVA for each, last.
# usage: debian_jres.sh DIR
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
. "$(dirname "$0")/platforms.sh"
rows=$(tea_platform_fields platform triple emulator jre)
mapfile -t rows < <(awk '$4 != "-"' <<<"$rows")

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
added=0
for row in "${rows[@]}"; do
  read -r _ _ _ arch <<<"$row"
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $sudo dpkg --add-architecture "$arch"
    added=1
  fi
done
[ $added -eq 0 ] || $sudo apt-get update -qq

lines=()
for row in "${rows[@]}"; do
  read -r platform triple emulator arch <<<"$row"
  packages=("openjdk-17-jre-headless:$arch" "zlib1g:$arch")
  home="$dir/$platform"
  mkdir -p "$home"
  versions() { apt-cache policy "${packages[@]}" | awk '/^[^ ]/ {p=$1} /Candidate:/ {print p, $2}'; }
  wanted=$(versions)
  if [ -z "$wanted" ] || grep -q '(none)' <<<"$wanted"; then
    $sudo apt-get update -qq
    wanted=$(versions)
  fi
  if [ "$(cat "$home/versions" 2>/dev/null)" != "$wanted" ]; then
    rm -rf "$home/debs" "$home/root" "$home/versions"
    mkdir -p "$home/debs" "$home/root"
    # As root apt cannot hand the download to its _apt user in a folder of
    # root's; it says so, and downloads as root.
    (cd "$home/debs" && apt-get download -qq -o APT::Sandbox::User="$(id -un)" "${packages[@]}")
    for deb in "$home"/debs/*.deb; do dpkg-deb -x "$deb" "$home/root"; done
    rm -rf "$home/debs"
    echo "$wanted" >"$home/versions"
  fi

  # The C1 compiler alone and the serial collector: under emulation the C2
  # compiler's work and the collector's threads cost more than they save (a
  # JUnit run takes half the time).
  java_home=$(dirname "$(dirname "$(find "$home/root/usr/lib/jvm" -path '*/bin/java' | head -1)")")
  cat >"$home/java" <<WRAPPER
#!/bin/sh
# Debian's $arch JRE (unpacked by scripts/debian_jres.sh) under $emulator.
exec $emulator -L /usr/$triple \\
  -E LD_LIBRARY_PATH="$home/root/usr/lib/$triple:$home/root/lib/$triple" \\
  "$java_home/bin/java" -XX:TieredStopAtLevel=1 -XX:+UseSerialGC "\$@"
WRAPPER
  chmod +x "$home/java"
  lines+=("$platform=$home/java")
done
printf '%s\n' "${lines[@]}"
