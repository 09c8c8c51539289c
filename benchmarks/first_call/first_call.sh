#!/usr/bin/env bash
# Times the first call of Base64TeaJniUtils, which takes the jar's copy of
# the library, in fresh JVMs whose temporary folder is empty, holds 100,000
# unrelated files, or (as root) 10,000 folders named as the copies' folders
# and owned by another user; prints the median of each and its ratio to
# the empty folder's.
#   bash benchmarks/first_call/first_call.sh JAR [RUNS]   (RUNS: 15)
set -euo pipefail
jar=$(realpath "$1")
runs=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
javac -cp "$jar" -d "$work/classes" "$(dirname "$0")/FirstCall.java"

mkdir "$work/empty" "$work/files"
(cd "$work/files" && seq 100000 | sed 's/^/unrelated-/' | xargs touch)
folders=("empty" "files")
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$work/prefixes"
  (cd "$work/prefixes" && seq 10000 | sed 's/^/algorithmHttpIotEndDecMervon-1-1-/' | xargs mkdir -m 700 &&
     chown -R 65534:65534 .)
  chown 65534:65534 "$work/prefixes"
  chmod 777 "$work/prefixes"
  folders+=("prefixes")
fi

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
declare -A times
# The folders take turns, so that a slower moment of the machine falls on each alike.
for run in $(seq "$runs"); do
  for folder in "${folders[@]}"; do
    times[$folder]+="$(java -Djava.io.tmpdir="$work/$folder" -cp "$jar:$work/classes" FirstCall) "
  done
done
empty=$(tr ' ' '\n' <<<"${times[empty]}" | grep . | median)
for folder in "${folders[@]}"; do
  ms=$(tr ' ' '\n' <<<"${times[$folder]}" | grep . | median)
  case $folder in
    empty) what="an empty temporary folder" ;;
    files) what="100,000 unrelated files" ;;
    prefixes) what="10,000 prefix folders of another user" ;;
  esac
  awk -v what="$what" -v ns="$ms" -v base="$empty" -v runs="$runs" \
    'BEGIN {printf "first call, %-38s %7.1f ms  %5.2f x the empty folder (median of %d JVMs)\n", what ":", ns / 1e6, ns / base, runs}'
done
