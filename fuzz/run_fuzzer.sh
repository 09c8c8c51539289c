#!/usr/bin/env bash
# Fuzzes one target for a bounded time and fails on any finding.
# usage: run_fuzzer.sh FUZZER WORK_DIR SEED_CORPUS SECONDS [libFuzzer flags...]
# New inputs go to WORK_DIR/corpus, findings to WORK_DIR/ (crash-*, leak-*,
# oom-*, timeout-*); the seed corpus is only read.
set -euo pipefail
fuzzer=$1 work=$2 seeds=$3 seconds=$4
shift 4
mkdir -p "$work/corpus"
rm -f "$work"/crash-* "$work"/leak-* "$work"/oom-* "$work"/timeout-*
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds" 2>"$work/log" || {
  tail -n 60 "$work/log"
  echo "FAIL: $(basename "$fuzzer") found a fault; the input is in $work/"
  exit 1
}
if compgen -G "$work/crash-*" >/dev/null || compgen -G "$work/leak-*" >/dev/null; then
  echo "FAIL: findings left in $work/"; exit 1
fi
figure() { sed -n "s/^stat::$1: *//p" "$work/log"; }
echo "$(basename "$fuzzer"): $(figure number_of_executed_units) executions in ${seconds} s," \
     "$(figure average_exec_per_sec)/s, corpus of $(ls "$work/corpus" | wc -l) inputs," \
     "peak RSS $(figure peak_rss_mb) MB, no findings"
