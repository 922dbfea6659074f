#!/bin/sh
# Writes the seeds and runs every fuzz target (or the ones named) for a while each.
#   tools/fuzz/run_fuzzers.sh [-t seconds] [target ...]
# Corpora grow in build/fuzz/corpus/<target>; crashes land in build/fuzz/findings/<target>.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-"$ROOT/build/fuzz"}
SECONDS_EACH=120

if [ "$1" = "-t" ]; then
    SECONDS_EACH=$2
    shift 2
fi

BIN="$BUILD/tools/fuzz"
"$BIN/velmor_fuzz_seeds" "$BUILD/corpus" > /dev/null

TARGETS="$*"
[ -n "$TARGETS" ] || TARGETS=$(cd "$BIN" && ls *_fuzzer)

for t in $TARGETS; do
    mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t"
    echo "== $t for ${SECONDS_EACH}s"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$ROOT/tools/fuzz/lsan.supp" \
        "$BIN/$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 -timeout=20 \
        -artifact_prefix="$BUILD/findings/$t/" "$BUILD/corpus/$t" 2>&1 | tail -n 3 || true
done
