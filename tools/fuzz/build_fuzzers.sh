#!/bin/sh
# Builds the libFuzzer targets (one per reader of outside bytes) and the seed writer with clang,
# in a build folder of their own: the whole library is compiled with libFuzzer's coverage hooks,
# AddressSanitizer and UndefinedBehaviorSanitizer. Usage:
#   tools/fuzz/build_fuzzers.sh [build-folder]          (default build/fuzz)
# then tools/fuzz/run_fuzzers.sh runs them.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=${1:-"$ROOT/build/fuzz"}

"$ROOT/tools/install_deps.sh"
"$ROOT/tools/fuzz/install_fuzz_deps.sh"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_FUZZ=ON
cmake --build "$OUT" --target velmor_fuzzers -j "${FUZZ_JOBS:-3}"
echo "fuzz targets in $OUT/tools/fuzz"
