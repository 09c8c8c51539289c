#!/usr/bin/env bash
# Times the first call of Base64TeaJniUtils, which takes the jar's copy of
# the library, in fresh JVMs whose temporary folder is empty (nothing
# cached), holds the copy an earlier JVM of this user cached (warm), holds
# 100,000 unrelated files and nothing cached, or (as root) 10,000 folders
# of another user named as the loaders of earlier releases named theirs
# (the folder sticky, as /tmp is);
# prints the median of each and its ratio to the empty folder's.
#   bash benchmarks/first_call/first_call.sh JAR [RUNS]   (RUNS: 15)
set -euo pipefail
jar=$(realpath "$1")
runs=${2:-15}
lib=algorithmHttpIotEndDecMervon
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
javac -cp "$jar" -d "$work/classes" "$(dirname "$0")/FirstCall.java"
first_call() { java -Djava.io.tmpdir="$1" -cp "$jar:$work/classes" FirstCall; }

mkdir "$work/warm" "$work/files"
first_call "$work/warm" >/dev/null
(cd "$work/files" && seq 100000 | sed 's/^/unrelated-/' | xargs touch)
folders=("empty" "warm" "files")
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$work/prefixes"
  (cd "$work/prefixes" && seq 10000 | sed "s/^/$lib-1-1-/" | xargs mkdir -m 700 && chown -R 65534:65534 .)
  chown 65534:65534 "$work/prefixes"
  chmod 1777 "$work/prefixes"
  folders+=("prefixes")
fi

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
declare -A times
# The folders take turns, so that a slower moment of the machine falls on each alike.
for run in $(seq "$runs"); do
  for folder in "${folders[@]}"; do
    where=$work/$folder
    case $folder in
      empty) where=$(mktemp -d "$work/empty.XXXXXX") ;;
      # Nothing of this user's cached: only the other entries stay.
      files | prefixes) rm -rf "$where/$lib-cache-"* ;;
    esac
    times[$folder]+="$(first_call "$where") "
  done
done
empty=$(tr ' ' '\n' <<<"${times[empty]}" | grep . | median)
for folder in "${folders[@]}"; do
  ms=$(tr ' ' '\n' <<<"${times[$folder]}" | grep . | median)
  case $folder in
    empty) what="an empty temporary folder" ;;
    warm) what="a warm cache" ;;
    files) what="100,000 unrelated files" ;;
    prefixes) what="10,000 prefix folders of another user" ;;
  esac
  awk -v what="$what" -v ns="$ms" -v base="$empty" -v runs="$runs" \
    'BEGIN {printf "first call, %-38s %7.1f ms  %5.2f x the empty folder (median of %d JVMs)\n", what ":", ns / 1e6, ns / base, runs}'
done
