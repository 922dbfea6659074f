#!/bin/sh
# Builds the libFuzzer target of the file-name analyser with clang, outside the
# CMake build (libFuzzer needs clang's runtime). Usage:
#   tools/fuzz/build_name_fuzzer.sh [output-folder]
#   <output-folder>/name_info_fuzzer -max_total_time=60
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=${1:-"$ROOT/build/fuzz"}
JUCE_MODULES=${JUCE_MODULES:-/usr/share/juce/modules}
mkdir -p "$OUT"

FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -I$ROOT/src -I$JUCE_MODULES \
 -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=0 -DJUCE_USE_CURL=0 -DNDEBUG=1"

for f in juce_core/juce_core.cpp; do
    clang++ $FLAGS -w -c "$JUCE_MODULES/$f" -o "$OUT/$(basename "$f" .cpp).o"
done

for f in analysis/SampleNameTools.cpp analysis/SampleTypes.cpp analysis/KeyScale.cpp; do
    clang++ $FLAGS -c "$ROOT/src/$f" -o "$OUT/$(basename "$f" .cpp).o"
done

clang++ $FLAGS -c "$ROOT/tools/fuzz/NameInfoFuzzer.cpp" -o "$OUT/NameInfoFuzzer.o"
clang++ -fsanitize=fuzzer,address,undefined "$OUT"/*.o -o "$OUT/name_info_fuzzer" -lpthread -ldl -lrt -lz
echo "built $OUT/name_info_fuzzer"
