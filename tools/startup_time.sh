#!/usr/bin/env bash
# Measures start-up as a user feels it: from launch to the window shown, and to every box of a
# 64-loop project playable (the sample loader's thread has finished loading them), with the
# conversion cache warm and cold. Runs the app under Xvfb and a dummy JACK server like the smoke
# test; prints one line per launch, then the app's own start-up marks (milliseconds after launch).
#
#   tools/startup_time.sh <Velmor app> <velmor_xwindow> <velmor_project_probe> [launches]
set -u

app=$1
xwindow=$2
probe=$3
runs=${4:-3}

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"
make_home

project="$work/Sixty Four.vlm"
cache="$home/.config/Velmor/cache"
"$probe" loops "$project" 64 || fail "could not write the project"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Waits until the app's sample loader thread has come and gone; prints when it went (ms).
wait_loaded() {
    local seen=0 t
    for _ in $(seq 1 12000); do
        if grep -qx SampleLoader /proc/"$app_pid"/task/*/comm 2>/dev/null; then
            seen=1
        elif [ "$seen" = 1 ]; then
            now_ms
            return 0
        fi
        sleep 0.005
    done
    return 1
}

# The window is found by the app's process: the editor renames it soon after start.
close_app() {
    DISPLAY="$display" "$xwindow" close-pid "$app_pid" >/dev/null || fail "could not close the window"
    wait_exit "$app_pid" 60
}

# The app writes "velmor-startup <ms since 1970> <label>" lines with this set.
export VELMOR_STARTUP_TIMES=1

# The first start opens the project named on its command line and saves the session at quit.
start_app "$app" prime.log "$project"
DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90 >/dev/null || fail "the window was not shown"
wait_loaded >/dev/null || fail "the project did not load"
sleep 1
close_app

measure() {
    local kind=$1 t0 mapped loaded
    t0=$(now_ms)
    start_app "$app" "run-$kind.log"
    # The loader may be done before the window shows: watch it from the start.
    wait_loaded >"$work/loaded" &
    local watcher=$!
    # When the server's map event arrived: polling the window would wait behind the first paint.
    mapped=$(DISPLAY="$display" "$xwindow" mapped-at-pid "$app_pid" 90) || fail "the window was not shown"
    wait "$watcher" || fail "the project did not load"
    loaded=$(cat "$work/loaded")
    echo "$kind: window shown after $((mapped - t0)) ms, every box playable after $((loaded - t0)) ms" \
         "(load average $(cut -d' ' -f1 /proc/loadavg))"
    close_app
    awk -v t0="$t0" '$1 == "velmor-startup" { printf "    %6d ms  %s\n", $2 - t0, substr($0, index($0, $3)) }' "$work/run-$kind.log"
}

for _ in $(seq 1 "$runs"); do
    measure warm
done

for _ in $(seq 1 "$runs"); do
    rm -rf "$cache"
    measure cold
done
