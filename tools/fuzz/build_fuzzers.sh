#!/bin/sh
# Builds the libFuzzer targets with clang, outside the CMake build (libFuzzer needs
# clang's runtime). Usage:
#   tools/fuzz/build_fuzzers.sh [output-folder]
#   <output-folder>/name_info_fuzzer -max_total_time=60
#   <output-folder>/media_database_fuzzer -max_total_time=60
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=${1:-"$ROOT/build/fuzz"}
JUCE_MODULES=${JUCE_MODULES:-/usr/share/juce/modules}
mkdir -p "$OUT"

FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -I$ROOT/src -I$JUCE_MODULES \
 -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_STANDALONE_APPLICATION=0 -DJUCE_USE_CURL=0 -DNDEBUG=1"

compile() { # source object
    clang++ $FLAGS "$3" -c "$1" -o "$OUT/$2.o"
}

compile "$JUCE_MODULES/juce_core/juce_core.cpp" juce_core -w

for f in SampleNameTools SampleTypes KeyScale MediaDatabase; do
    compile "$ROOT/src/analysis/$f.cpp" "$f"
done

# fuzzer name, its source, the objects it needs besides juce_core
link() {
    compile "$ROOT/tools/fuzz/$2.cpp" "$2"
    objects="$OUT/juce_core.o $OUT/$2.o"
    for o in $3; do objects="$objects $OUT/$o.o"; done
    clang++ -fsanitize=fuzzer,address,undefined $objects -o "$OUT/$1" -lpthread -ldl -lrt -lz
    echo "built $OUT/$1"
}

link name_info_fuzzer NameInfoFuzzer "SampleNameTools SampleTypes KeyScale"
link media_database_fuzzer MediaDatabaseFuzzer "MediaDatabase"
