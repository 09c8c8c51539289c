#!/usr/bin/env bash
# Runs the benchmarks as benchmarks/README.md gives them, each fenced block
# after a line "<!-- bench: NAME -->" as written from the source folder, and
# checks that each printed its figures, and that the run drew its pictures.
# The figures are never judged: a target a busy machine misses is printed as
# missed and passes.
# usage: check_benchmarks.sh SOURCE_DIR
set -uo pipefail
src=$(cd "$1" && pwd)
. "$src/tests/lib/check_lib.sh"
make_work

# NAME LINE-PATTERN...: runs the block NAME; each extended regular
# expression must match a line of what it printed.
run_bench_block() {
  local name=$1 pattern
  shift
  doc_block "$src/benchmarks/README.md" "<!-- bench: $name -->" >"$work/$name.sh"
  if [ ! -s "$work/$name.sh" ]; then
    bad "no block bench: $name in benchmarks/README.md"; return
  fi
  echo "the $name commands of benchmarks/README.md"
  if ! (cd "$src" && bash -euo pipefail "$work/$name.sh") >"$work/$name.log" 2>&1; then
    tail -30 "$work/$name.log"; bad "the $name commands of benchmarks/README.md"; return
  fi
  # Google Benchmark's own lines are many; the tables that end its run say it all.
  sed -n '/^ratio (CPU time/,$p' "$work/$name.log" | grep . || cat "$work/$name.log"
  for pattern; do
    grep -qE -- "$pattern" "$work/$name.log" || bad "the $name commands printed no line like /$pattern/"
  done
}

# The pictures that scripts/bench.sh draws from the run it just made: none
# may be left from an earlier one.
pictures="$src/build/bench/pictures"
rm -rf "$pictures"
run_bench_block run '^ratio \(CPU time, medians\)' '^TEA encrypt 1 MiB, x Crypto\+\+ +[0-9.]+ ns' \
  '^Base64 decode 1 MiB, x OpenSSL +[0-9.]+ ns' '^encryptForHex +[0-9.]+ +[0-9.]+ +[0-9.]+'
for picture in tea base64 jni; do
  if [ "$(head -c 8 "$pictures/$picture.png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]; then
    echo "ok: the run drew $pictures/$picture.png"
  else
    bad "the run drew no picture $pictures/$picture.png"
  fi
done
run_bench_block first-call '^first call, an empty temporary folder: +[0-9.]+ ms' \
  '^first call, a warm cache: +[0-9.]+ ms +[0-9.]+ x the empty folder' \
  '^first call, 100,000 unrelated files: +[0-9.]+ ms +[0-9.]+ x the empty folder'
exit $fail
