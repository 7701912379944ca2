#!/usr/bin/env bash
# Builds and runs bench/highway/fan_slab_compare.cpp: the fan cast's slab test in the engine's vector layer
# against Highway (libhwy-dev, not a dependency of the project; installed here when missing). Highway's
# dynamic dispatch picks the widest unit of this processor (AVX2: 8 lanes) at run time.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/highway}
dpkg-query -W -f='${Status}' libhwy-dev 2>/dev/null | grep -q "ok installed" ||
    { ${SUDO:-$([ "$(id -u)" = 0 ] || echo sudo)} apt-get install -y -qq libhwy-dev; }
mkdir -p "$out"
g++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -I"$root" -I"$root/bench/highway" \
    "$root/bench/highway/fan_slab_compare.cpp" -o "$out/fan_slab_compare" -lhwy -lbenchmark -lpthread
"$out/fan_slab_compare" --benchmark_repetitions="${BENCH_REPETITIONS:-5}" --benchmark_display_aggregates_only=true
