#!/usr/bin/env bash
# Installs the Zig release pinned in cmake/toolchains/zig-release.txt into a
# folder of the project (never system-wide): the npm package at its exact
# version, refused unless its sha512 is the pinned integrity and its zig
# binary has the pinned sha256. Beside it, the two macOS system roots the
# clang of Debian builds against: the release's macOS 11 headers and
# libSystem stub laid out as an SDK (usr/include, usr/lib/libSystem.tbd),
# and the commands of zig's compiler for arm64 Windows, with the MinGW-w64
# runtime it builds in its cache.
# Nothing of the package runs here; its install scripts are never called.
# Prints the folder; a folder installed before from the same pin is kept.
# What it waits for (another install, the download) it says on standard
# error at least every TEA_PROGRESS_SECONDS (20), and a registry that npm
# cannot reach it names within seconds, with npm's reason.
#   bash scripts/zig_release.sh [FOLDER]   (default build/toolchains/zig-<version>)
set -euo pipefail
TEA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$TEA_ROOT/scripts/progress.sh"
pin="$TEA_ROOT/cmake/toolchains/zig-release.txt"
pinned() { sed -n "s/^$1=//p" "$pin"; }
version=$(pinned version)
package=$(pinned package)
integrity=$(pinned integrity)
zig_sha256=$(pinned zig_sha256)
dest=$(realpath -m "${1:-$TEA_ROOT/build/toolchains/zig-$version}")
stamp="$dest/installed-from"
# A change of this script lays the folder out again.
installed_as="$package@$version $integrity $(sha256sum "$0" | cut -d' ' -f1)"

mkdir -p "$(dirname "$dest")"
# Builds configured side by side wait for one another's install.
exec 9>"$dest.lock"
if ! flock -n 9; then
  tea_progress "zig_release.sh: waiting for the install that holds $dest.lock" /dev/null flock 9 >&2
fi
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$installed_as" ]; then
  echo "$dest"
  exit 0
fi
command -v npm >/dev/null || { echo "zig_release.sh: npm is missing (Debian's npm)" >&2; exit 1; }
work=$(mktemp -d "$(dirname "$dest")/.zig-download.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A cache of its own, so that nothing of the download stays outside the folder.
# The package's entry first, with short limits: npm's own (retries over a
# minute and more) would leave an unreachable registry unnamed that long.
registry=$(npm config get registry 2>/dev/null || echo "npm's registry")
if ! listed=$(npm view "$package@$version" dist.integrity --cache "$work/npm-cache" --loglevel=error \
                --fetch-timeout=10000 --fetch-retries=1 --fetch-retry-mintimeout=1000 --fetch-retry-maxtimeout=3000 \
                2>"$work/npm-view.log"); then
  reason=$(sed -nE 's/^npm (error|ERR!) //p' "$work/npm-view.log" | grep -m1 -E 'reason:|Error|^[0-9]{3} ' ||
           head -n 1 "$work/npm-view.log")
  echo "zig_release.sh: npm could not read $package@$version from the registry $registry" \
       "(npm_config_registry, .npmrc): ${reason:-no reason given}" >&2
  exit 1
fi
if [ "$listed" != "$integrity" ]; then
  echo "zig_release.sh: the registry $registry lists $package@$version with integrity $listed," \
       "not the pinned $integrity: refused" >&2
  exit 1
fi
# The log stays beside the folder when the download fails.
tea_progress "zig_release.sh: npm pack $package@$version from $registry" "$dest.npm.log" \
  bash -c 'cd "$1" && npm pack --loglevel=error --ignore-scripts --cache "$1/npm-cache" "$2"' - "$work" \
  "$package@$version" >&2
tarball=$(find "$work" -maxdepth 1 -name '*.tgz')
actual=sha512-$(python3 -c 'import base64, hashlib, sys; print(base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$tarball")
if [ "$actual" != "$integrity" ]; then
  echo "zig_release.sh: $package@$version has integrity $actual, not the pinned $integrity: refused" >&2
  exit 1
fi
tar -xzf "$tarball" -C "$work" --no-same-owner
release="$work/package"
if [ "$(sha256sum "$release/zig" | cut -d' ' -f1)" != "$zig_sha256" ]; then
  echo "zig_release.sh: the zig binary of $package@$version is not the pinned one: refused" >&2
  exit 1
fi

# Zig's own layering of its macOS headers, most general first, so that the
# processor's folder has the last word.
libc="$release/lib/libc"
for arch in aarch64 x86_64; do
  root="$work/macos-$arch-sdk"
  mkdir -p "$root/usr/include" "$root/usr/lib"
  for headers in any-macos-any any-macos.11-any "$arch-macos.11-none"; do
    cp -R "$libc/include/$headers/." "$root/usr/include/"
  done
  cp "$libc/darwin/libSystem.11.tbd" "$root/usr/lib/libSystem.tbd"
done

# Zig's clang, linker and MinGW-w64 runtime for arm64 Windows, as the one
# program CMake takes for a compiler; zig keeps the runtime it builds from
# source in the cache of this folder, shared by every build. Its lld-link
# writes the time of the link into the PE header, where nothing reads it:
# the wrapper sets it to zero, so that every build of the same sources
# gives the same bytes.
for language in cc c++; do
  cat >"$work/aarch64-windows-gnu-$language" <<EOF
#!/bin/sh
export ZIG_GLOBAL_CACHE_DIR="$dest/cache" ZIG_LOCAL_CACHE_DIR="$dest/cache"
"$dest/release/zig" $language -target aarch64-windows-gnu "\$@" || exit
output="" previous=""
for argument in "\$@"; do
  [ "\$previous" != -o ] || output=\$argument
  previous=\$argument
done
case \$output in
  *.dll | *.exe)
    pe_header=\$(od -An -tu4 -j60 -N4 "\$output" | tr -d ' ')
    printf '\\0\\0\\0\\0' | dd of="\$output" bs=1 seek=\$((pe_header + 8)) conv=notrunc status=none ;;
esac
EOF
  chmod +x "$work/aarch64-windows-gnu-$language"
done

# What zig built before stays: its cache is keyed by its inputs.
[ ! -d "$dest/cache" ] || mv "$dest/cache" "$work/cache"
rm -rf "$dest"
mkdir -p "$dest"
[ ! -d "$work/cache" ] || mv "$work/cache" "$dest/cache"
mv "$release" "$dest/release"
mv "$work/macos-aarch64-sdk" "$work/macos-x86_64-sdk" "$work"/aarch64-windows-gnu-* "$dest/"
# The MinGW runtime for arm64 Windows, which zig compiles from its sources
# the first time a program or DLL is linked, is built now, so that it comes
# from the cache afterwards (installs run in the background of the scripts
# that build the rows): for the library's release build, and unoptimised,
# with zig's C++ runtime, for the programs by which CMake identifies the
# compilers.
echo 'int main(void) { return 0; }' >"$work/probe.c"
cp "$work/probe.c" "$work/probe.cpp"
tea_progress "zig_release.sh: the MinGW-w64 runtime for arm64 Windows, into zig's cache" "$dest.runtime.log" \
  bash -ec '"$1/aarch64-windows-gnu-cc" -O2 -static -nostdlib++ -s -shared "$2/probe.c" -o "$2/probe.dll"
            "$1/aarch64-windows-gnu-cc" "$2/probe.c" -o "$2/probe.exe"
            "$1/aarch64-windows-gnu-c++" "$2/probe.cpp" -o "$2/probe.exe"' - "$dest" "$work" >&2
echo "$installed_as" >"$stamp"
echo "$dest"
