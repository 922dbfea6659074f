#!/usr/bin/env bash
# Builds the benchmark programs in Release and runs them (all, or those named as arguments).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_deps.sh

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BENCH=ON
cmake --build build/bench

if [ $# -eq 0 ]; then
    set -- build/bench/bench/velmor_bench_*
else
    set -- "${@/#/build/bench/bench/velmor_bench_}"
fi

for program in "$@"; do
    echo "== $(basename "$program")"
    "$program"
done
