#!/usr/bin/env bash
# Measures what Velmor costs while it sits idle, beside peers measured the same way: each program
# runs under Xvfb with a private dummy JACK server at 48 kHz / 256 frames and a fresh home, settles,
# and is then watched for a while (60 s by default) with the transport stopped and the pointer
# outside its window. One line per run:
# CPU in % of one core, context switches a second (all threads, and the three busiest by name),
# and the resident memory at the end, then the program's JACK ports. Velmor runs with no project
# and with a 64-loop project; jack_metro and Giada run only where they are installed (this script
# installs nothing). Giada is given its own settings for the same JACK server (sound system, output
# device, rate and buffer), as Velmor is. A program whose ports do not show in jack_lsp did not play
# through JACK and is not comparable: its run prints why instead of a line.
#
#   tools/idle_cost.sh <Velmor app> <velmor_xwindow> <velmor_project_probe> [seconds] [runs]
set -u

app=$1
xwindow=$2
probe=$3
seconds=${4:-60}
runs=${5:-3}
settle=5

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

ticks=$(getconf CLK_TCK)
project="$work/Sixty Four.vlm"
"$probe" loops "$project" 64 || fail "could not write the project"

# One line per thread: "<switches> <name>", voluntary and involuntary together.
thread_switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v name="$(tr ' ' '_' <"$task/comm" 2>/dev/null)" \
            '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n, name }' "$task/status" 2>/dev/null
    done
}

# The JACK ports of client $1, one a line.
client_ports() {
    jack_lsp 2>/dev/null | grep "^$1:"
}

# Waits up to 30 s for client $2 (process $3) to have its ports; prints why not for run $1.
await_ports() {
    local label=$1 client=$2 pid=$3
    for _ in $(seq 1 300); do
        [ -n "$(client_ports "$client")" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "$label: no JACK ports of \"$client\" (not connected to the JACK server), not measured"
    return 1
}

# Watches the process $2, JACK client $3, for $seconds seconds and prints the line of run $1 with
# the client's ports, or why there is none. The pointer rests in the screen's bottom-right corner,
# outside every window, as an idle user's would.
watch_process() {
    local label=$1 pid=$2 client=$3 before after rss ports
    await_ports "$label" "$client" "$pid" || return 1
    DISPLAY="$display" xdotool mousemove $(DISPLAY="$display" xdotool getdisplaygeometry | awk '{ print $1 - 1, $2 - 1 }')
    sleep "$settle"
    kill -0 "$pid" 2>/dev/null || fail "$label ended before it was measured"
    thread_switches "$pid" >"$work/before"
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    thread_switches "$pid" >"$work/after"
    rss=$(awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status")
    ports=$(client_ports "$client")
    if [ -z "$ports" ]; then
        echo "$label: the JACK ports of \"$client\" went away while it was measured, no line"
        return 1
    fi

    # Threads that ended or began in between count only what they did while both were seen.
    awk -v s="$seconds" -v label="$label" -v cpu="$(awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$seconds" \
            'BEGIN { printf "%.2f", 100 * (a - b) / t / s }')" -v rss="$rss" '
        NR == FNR { seen[$2] += $1; next }
        { now[$2] += $1 }
        END {
            for (name in now) { d[name] = now[name] - seen[name]; total += d[name] }
            line = sprintf ("%s: cpu %s %% of a core, %.0f context switches/s", label, cpu, total / s)
            for (k = 0; k < 3; ++k) {
                best = ""
                for (name in d) if (best == "" || d[name] > d[best]) best = name
                if (best == "" || d[best] <= 0) break
                line = line sprintf ("%s %s %.0f", k == 0 ? " (" : ",", best, d[best] / s)
                delete d[best]
            }
            if (k > 0) line = line ")"
            print line sprintf (", rss %s MiB", rss)
        }' "$work/before" "$work/after"
    # All the ports when there are a few, else the first and the last.
    echo "$ports" | awk '{ p[NR] = $0 }
        END {
            line = sprintf ("    %d JACK ports: %s", NR, p[1])
            if (NR > 4) line = line " .. " p[NR]
            else for (i = 2; i <= NR; ++i) line = line ", " p[i]
            print line
        }'
}

# Waits until the app's sample loader thread has come and gone.
wait_loaded() {
    local seen=0
    for _ in $(seq 1 6000); do
        if grep -qx SampleLoader /proc/"$app_pid"/task/*/comm 2>/dev/null; then
            seen=1
        elif [ "$seen" = 1 ]; then
            return 0
        fi
        sleep 0.02
    done
    return 1
}

run_velmor() {
    local label=$1
    shift
    rm -rf "$work/home"
    make_home
    start_app "$app" "app-$label.log" "$@"
    DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90 >/dev/null || fail "the $label window was not shown"
    [ $# -eq 0 ] || wait_loaded || fail "the project did not load"
    watch_process "velmor $label" "$app_pid" Velmor
    kill -TERM "$app_pid"
    wait_exit "$app_pid" 60
}

# Giada's settings in the fresh home: the JACK sound system (1 in its file, as Giada saves it when
# JACK is chosen), its first output device, stereo out, no input, 48 kHz and 256 frames.
write_giada_settings() {
    mkdir -p "$home/.giada"
    cat >"$home/.giada/giada.conf" <<JSON
{"header": "GIADACFG", "sound_system": 1, "sound_device_out": 0, "channels_out_start": 0, "channels_out_count": 2,
 "sound_device_in": -1, "samplerate": 48000, "buffer_size": 256}
JSON
}

#   run_peer <label> <JACK client name> <command...>
run_peer() {
    local label=$1 client=$2
    shift 2
    rm -rf "$work/home"
    make_home
    case "$label" in giada*) write_giada_settings ;; esac
    HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY="$display" "$@" >"$work/$label.log" 2>&1 &
    local pid=$!
    smoke_track "$pid"
    case "$label" in giada*) DISPLAY="$display" "$xwindow" wait-mapped-pid "$pid" 90 >/dev/null || fail "Giada showed no window" ;; esac
    watch_process "$label" "$pid" "$client"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

echo "idle cost over $seconds s after $settle s settling, JACK dummy 48000 Hz / 256, load average $(cut -d' ' -f1 /proc/loadavg)"

for run in $(seq 1 "$runs"); do
    run_velmor "empty, run $run"
    run_velmor "64 loops, run $run" "$project"

    if command -v giada >/dev/null; then
        run_peer "giada, run $run" Giada giada
    else
        echo "giada, run $run: not installed"
    fi

    if command -v jack_metro >/dev/null; then
        run_peer "jack_metro, run $run" metro jack_metro --name metro --bpm 120
    else
        echo "jack_metro, run $run: not installed"
    fi
done
