#!/bin/sh
# Writes the seeds and runs every fuzz target (or the ones named) for a while each.
#   tools/fuzz/run_fuzzers.sh [-t seconds] [-j parallel] [target ...]
# Corpora grow in build/fuzz/corpus/<target>; crashes land in build/fuzz/findings/<target>, with
# the run's log (executions, coverage, time) beside them. -j runs that many targets at once, one
# process each (default 1; keep it to 3 on a shared machine). A finding, once mended, is kept in
# tools/fuzz/<target>/, where the test build replays it on every run.
# Exits non-zero when a target found something (a crash, a hang, a leak, memory beyond the limit)
# or did not run, naming the target and the input it wrote.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${FUZZ_BUILD:-"$ROOT/build/fuzz"}
SECONDS_EACH=120
PARALLEL=1

while [ $# -gt 0 ]; do
    case "$1" in
        -t) SECONDS_EACH=$2; shift 2 ;;
        -j) PARALLEL=$2; shift 2 ;;
        *) break ;;
    esac
done

BIN="$BUILD/tools/fuzz"
"$BIN/velmor_fuzz_seeds" "$BUILD/corpus" > /dev/null

TARGETS="$*"
[ -n "$TARGETS" ] || TARGETS=$(cd "$BIN" && ls *_fuzzer)

# Inputs as long as a target's own size cap and a little more, so that the fuzzer reaches the
# cap: the update reply's body and the single-instance message both stop at 64 KB.
extra_options() {
    case "$1" in
        update_reply_fuzzer|single_instance_fuzzer) echo "-max_len=70000" ;;
    esac
}

run_one() {
    t=$1
    mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t"
    rm -f "$BUILD/findings/$t/status"
    # The kept findings seed the run too. An allocation beyond the largest decoded sound
    # (1 GiB) is a size taken on trust from the input.
    status=0
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$ROOT/tools/fuzz/lsan.supp" \
        "$BIN/$t" -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 -malloc_limit_mb=1040 -timeout=20 -print_final_stats=1 \
        $(extra_options "$t") -artifact_prefix="$BUILD/findings/$t/" "$BUILD/corpus/$t" \
        $( [ -d "$ROOT/tools/fuzz/$t" ] && echo "$ROOT/tools/fuzz/$t" ) \
        > "$BUILD/findings/$t/log" 2>&1 || status=$?
    echo "$status" > "$BUILD/findings/$t/status"
    echo "== $t ($SECONDS_EACH s)"
    grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|SUMMARY|ERROR: libFuzzer|==ERROR" "$BUILD/findings/$t/log" || tail -n 3 "$BUILD/findings/$t/log"
}

running=0
for t in $TARGETS; do
    run_one "$t" &
    running=$((running + 1))

    if [ "$running" -ge "$PARALLEL" ]; then
        wait
        running=0
    fi
done
wait

failed=0
for t in $TARGETS; do
    status=$(cat "$BUILD/findings/$t/status" 2>/dev/null || echo "none")

    if [ "$status" != 0 ]; then
        failed=1
        inputs=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$BUILD/findings/$t/log" 2>/dev/null | tr '\n' ' ')
        echo "FAILED: $t (exit $status) input: ${inputs:-none written, see $BUILD/findings/$t/log}" >&2
    fi
done

exit $failed
