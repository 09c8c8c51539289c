#!/usr/bin/env bash
# Builds the benchmarks and runs them: the codec against Crypto++ and OpenSSL
# (Google Benchmark, then the table of ratios), and the JNI methods against
# the floor of a native call and a pure-Java equivalent.
#   bash scripts/bench.sh [codec|jni]      (both when no argument is given)
# Take figures on a quiet machine: each part prints its ratios from one run.
# Each part also writes its figures as JSON into build/bench and draws them
# (benchmarks/plot_benchmarks.py, with Debian's python3 and matplotlib of the
# bench set) into build/bench/pictures/.
set -euo pipefail
TEA_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$TEA_ROOT/scripts/setup.sh"
tea_require bench
what=${1:-all}

build="$TEA_ROOT/build/bench"
cmake -S "$TEA_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTEA_BUILD_TESTS=OFF \
      -DTEA_BUILD_BENCHMARKS=ON "$(tea_key_args)" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

if [ "$what" = all ] || [ "$what" = codec ]; then
  # Many short repetitions in random order: a burst of load on the host then
  # lands in a few repetitions of several benchmarks, and the medians pass it by.
  echo "=== codec: Google Benchmark, 15 repetitions in random order, medians"
  "$build/benchmarks/codec_bench" --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
      --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
      --benchmark_out="$build/codec_bench.json" --benchmark_out_format=json
  /usr/bin/python3 "$TEA_ROOT/benchmarks/plot_benchmarks.py" codec "$build/codec_bench.json" "$build/pictures"
fi

if [ "$what" = all ] || [ "$what" = jni ]; then
  echo "=== JNI: library, floor and pure Java, interleaved rounds"
  java -Xms256m -Xmx256m -Djava.library.path="$build" \
       -Dbench.floor="$build/benchmarks/libalgorithmHttpIotEndDecMervon_jni_floor.so" \
       -Dbench.json="$build/jni_bench.json" -cp "$build/java/classes:$build/benchmarks/jni-classes" bench.JniBench
  /usr/bin/python3 "$TEA_ROOT/benchmarks/plot_benchmarks.py" jni "$build/jni_bench.json" "$build/pictures"
fi
