#!/usr/bin/env bash
# Counts the xruns a private dummy JACK server (48 kHz / 256 frames, not real-time, as the smoke
# tests run it) reports while Velmor loads a 64-loop project on a fresh cache, beside the empty
# app and jack_metro alone, in one run on one server. Each window starts once the program's JACK
# ports are up and lasts 30 s by default; each line gives the xruns, the program's CPU in % of one
# core over the window and, for the load, whether the loader had finished by its end.
#
#   tools/xrun_cost.sh <Velmor app> <velmor_xwindow> <velmor_project_probe> <velmor_jackprobe> [seconds] [runs]
set -u

app=$1
xwindow=$2
probe=$3
jackprobe=$4
seconds=${5:-30}
runs=${6:-1}

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

ticks=$(getconf CLK_TCK)
project="$work/Sixty Four.vlm"
"$probe" loops "$project" 64 || fail "could not write the project"

# Waits up to 90 s for a JACK port whose name starts with $1.
wait_ports() {
    for _ in $(seq 1 900); do
        jack_lsp 2>/dev/null | grep -q "^$1" && return 0
        sleep 0.1
    done
    return 1
}

loader_running() {
    grep -qx SampleLoader /proc/"$1"/task/*/comm 2>/dev/null
}

# Prints the line of $1 for the process $2 over one window.
measure() {
    local label=$1 pid=$2 before after count state=""
    before=$(cpu_ticks "$pid")
    count=$("$jackprobe" xruns "$seconds" | awk '/^xruns/ { print $2 }')
    after=$(cpu_ticks "$pid")
    kill -0 "$pid" 2>/dev/null || fail "$label ended during its window"
    case "$label" in *loops*) loader_running "$pid" && state=", still loading" || state=", loaded" ;; esac
    echo "$label: ${count:-?} xruns in $seconds s, cpu $(awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$seconds" \
        'BEGIN { printf "%.1f", 100 * (a - b) / t / s }') % of a core$state, load average $(cut -d' ' -f1 /proc/loadavg)"
}

run_velmor() {
    local label=$1
    shift
    rm -rf "$work/home"
    make_home
    start_app "$app" "app-$label.log" "$@"
    wait_ports "Velmor" || fail "the $label app showed no JACK ports"
    measure "velmor $label" "$app_pid"
    kill -TERM "$app_pid"
    wait_exit "$app_pid" 60
}

run_metro() {
    jack_metro --bpm 120 >"$work/metro.log" 2>&1 &
    local pid=$!
    smoke_track "$pid"
    wait_ports "metro" || fail "jack_metro showed no JACK ports"
    measure "jack_metro, run $1" "$pid"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

echo "xruns over $seconds s from the ports, JACK dummy 48000 Hz / 256, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

for run in $(seq 1 "$runs"); do
    if command -v jack_metro >/dev/null; then
        run_metro "$run"
    else
        echo "jack_metro, run $run: not installed"
    fi

    run_velmor "empty, run $run"
    run_velmor "64 loops cold, run $run" "$project"
done
