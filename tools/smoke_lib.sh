#!/usr/bin/env bash
# Shared machinery of the end-to-end tests: a private X display, a private dummy JACK server and a
# private home, all torn down on exit. Several of these tests run at once (ctest -j), so every
# resource is taken in one atomic step: Xvfb locks the display it is given or exits (-displayfd
# tells which happened); the JACK server takes a slot locked with flock (see start_jack); the home
# lies in a folder made by mktemp.
#
# Source it, then call smoke_start (or smoke_init, start_xvfb and start_jack) and make_home as
# needed. Sets:
#   work     private scratch folder (deleted on exit)
#   display  the X display, e.g. ":103"
#   home     the private HOME (its .config holds the holder settings that select JACK)
# and exports JACK_DEFAULT_SERVER.

smoke_pids=()

smoke_cleanup() {
    local pid
    for pid in "${smoke_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    # A JACK server killed before it unregisters keeps its entry in JACK's table of servers; give
    # every process a few seconds to end on its own first.
    stop_tracked 100
    for pid in "${smoke_pids[@]}"; do
        kill -9 "$pid" 2>/dev/null
    done
    [ -n "${work:-}" ] && rm -rf "$work"
}

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$work"/app*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log"):" >&2; tail -n 40 "$log" >&2; }
    done
    exit 1
}

# Remembers a process to kill on exit.
smoke_track() {
    smoke_pids+=("$1")
}

# Waits up to <tenths> tenths of a second for every tracked process to end.
stop_tracked() {
    local pid left
    for _ in $(seq 1 "$1"); do
        left=0
        for pid in "${smoke_pids[@]}"; do
            kill -0 "$pid" 2>/dev/null && left=1
        done
        [ "$left" = 0 ] && return
        sleep 0.1
    done
}

smoke_init() {
    work=$(mktemp -d /tmp/velmor-smoke.XXXXXX)
    trap smoke_cleanup EXIT
}

# The usual start of a test: its scratch folder, an X server and a JACK server.
#   smoke_start <velmor_xwindow>
smoke_start() {
    smoke_init
    start_xvfb "$1"
    start_jack
}

# Saves a screenshot of the whole screen as $out/<name>.
#   screenshot <name>
screenshot() {
    xw screenshot root "$out/$1" || fail "screenshot $1 failed"
    echo "screenshot: $out/$1"
}

# Starts Xvfb on a display number from 100 up and prepares the WM atoms. Each try names its number;
# the server takes the display's lock itself or exits when another server holds it, so two tests
# can never share a display (and none takes :0, where test programs without DISPLAY would connect).
#   start_xvfb <velmor_xwindow>
start_xvfb() {
    local xwindow=$1 n pid
    display=""

    for n in $(seq 100 299); do
        : >"$work/displayfd"
        Xvfb ":$n" -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
        pid=$!

        for _ in $(seq 1 100); do
            if [ -n "$(tr -dc '0-9' <"$work/displayfd")" ]; then
                display=":$n"
                break
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done

        if [ -n "$display" ]; then
            smoke_track "$pid"
            break
        fi

        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done

    [ -n "$display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb found no free display"; }
    smoke_xwindow=$xwindow

    for _ in $(seq 1 50); do
        xdpyinfo -display "$display" >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdpyinfo -display "$display" >/dev/null 2>&1 || fail "Xvfb did not start on $display"
    DISPLAY="$display" "$xwindow" intern-wm-atoms || fail "could not prepare the display"
}

# Starts a dummy JACK server (48 kHz, 256 frames, 32 playback ports) with a client time-out of 10 s,
# so that clients are not dropped on a heavily loaded machine.
#
# JACK keeps one table of at most 8 servers per machine, and frees the entry of a server that died
# without unregistering only when a server of the same name starts. So the servers take their names
# from 8 fixed slots, each held with flock for the test's life (the server inherits the lock, so a
# slot stays taken while its server lives); a test waits for a free slot. On a loaded machine a new
# server can fail to take its first client: it is replaced by a fresh one after a pause.
jack_slot_dir=/tmp/velmor-jack-slots

take_jack_slot() {
    mkdir -p "$jack_slot_dir" 2>/dev/null
    local slot
    for _ in $(seq 1 600); do
        for slot in 0 1 2 3 4 5 6 7; do
            exec {jack_slot_fd}>>"$jack_slot_dir/$slot.lock"
            if flock -n "$jack_slot_fd"; then
                export JACK_DEFAULT_SERVER="velmor-smoke-$slot"
                return
            fi
            exec {jack_slot_fd}>&-
        done
        sleep 1
    done
    fail "no JACK slot came free in 10 minutes"
}

start_jack() {
    export JACK_NO_AUDIO_RESERVATION=1
    take_jack_slot
    local attempt pid
    for attempt in $(seq 1 12); do
        jackd --no-realtime -t 10000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 -P 32 -C 2 >"$work/jackd.log" 2>&1 &
        pid=$!
        smoke_track "$pid"

        # A first client may be refused while the server settles.
        for _ in $(seq 1 100); do
            jack_lsp >/dev/null 2>&1 && return
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done

        echo "jackd attempt $attempt took no client: $(grep -viE 'copyright|warranty|free software|conditions|jackdmp' "$work/jackd.log" | tail -n 3 | tr '\n' ' ')" >&2
        kill "$pid" 2>/dev/null
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        sleep $((attempt < 6 ? attempt : 6))
    done
    fail "jackd did not start"
}

# A fresh home whose holder settings select JACK, so the app never touches the real user's files.
make_home() {
    home="$work/home"
    mkdir -p "$home/.config"
    # The single-instance socket lives here, so apps of other tests never meet this one.
    mkdir -p -m 700 "$home/.run"
    cat >"$home/.config/Velmor.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML
}

# Starts the app in the private home on the private display; sets app_pid. An abort prints its
# stack into the app's log.
#   start_app <app> <log name> [arguments...]
start_app() {
    local app=$1 log=$2
    shift 2
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/.run" DISPLAY="$display" \
        ASAN_OPTIONS="detect_leaks=0:handle_abort=1:${ASAN_OPTIONS:-}" \
        "$app" "$@" >"$work/$log" 2>&1 &
    app_pid=$!
    smoke_track "$app_pid"
}

# Waits up to 10 s (or the seconds given) for a process to end; sets exit_status (empty when it
# did not end).
wait_exit() {
    local pid=$1 seconds=${2:-10}
    exit_status=""
    for _ in $(seq 1 $((seconds * 20))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            exit_status=$?
            return
        fi
        sleep 0.05
    done
}

# Waiting on what the screen, the files and the processes show rather than for fixed times. Each
# wait looks every few tens of milliseconds and fails with a clear message after a generous guard
# against a hang (a loaded machine and a sanitizer build are slow). A wait for pixels to hold
# still also waits until the app is seen idle (its message thread asleep, waiting for events):
# still pixels alone cannot tell an idle app from one busy loading behind its last picture.
step_guard=30   # seconds for a step of the user interface to show its result
load_guard=120  # seconds for a window to show or a project to load
# Pixels count as painted once they held still this long: longer than the frames of a fade or a
# turning wheel (20 to 50 ms apart), shorter than a caret's blink (380 ms).
still_ms=250

xw() {
    DISPLAY="$display" "$smoke_xwindow" "$@"
}

# The checksum of the pixels of window $1 (an id, or "root") in the rectangle ($2, $3) of $4 x $5
# (a size of 0 reaches to the window's edge): printed.
#   region <window> <x> <y> <w> <h>
region() {
    xw region "$@"
}

# Waits until those pixels differ from (or equal) the checksum given and then held still for
# still_ms (or the milliseconds given: 0 for pixels that keep moving, as a play cursor does) while
# the app was seen idle; sets pixels to their checksum at the end. Fails with the message given.
#   wait_changed <window> <x> <y> <w> <h> <checksum> <message> [<still ms>]
#   wait_same <window> <x> <y> <w> <h> <checksum> <message>
wait_changed() {
    pixels=$(xw wait-region "$1" "$2" "$3" "$4" "$5" differ "$6" "$step_guard" "${8:-$still_ms}") ||
        fail "$7 (the screen did not change within $step_guard s)"
}

wait_same() {
    pixels=$(xw wait-region "$1" "$2" "$3" "$4" "$5" equal "$6" "$step_guard" "$still_ms") ||
        fail "$7 (the screen did not come back within $step_guard s)"
}

# Waits until those pixels held still for $6 ms (default still_ms) and the app was seen idle,
# within $7 seconds (default step_guard); sets pixels to their checksum.
#   wait_still <window> <x> <y> <w> <h> [<ms> [<seconds>]]
wait_still() {
    pixels=$(xw wait-still "$1" "$2" "$3" "$4" "$5" "${6:-$still_ms}" "${7:-$step_guard}") ||
        fail "the screen did not settle within ${7:-$step_guard} s"
}

# Waits until the app of window $1 has handled everything it was sent so far (its message thread
# is seen asleep, waiting for more): a gesture's moves before the button goes up, say.
wait_app() {
    xw wait-idle "$1" "$step_guard" || fail "the app stayed busy for $step_guard s"
}

# Waits until the window $1 of the app is idle after a load: its pixels held still for a second
# and the app was seen idle. While a project loads, the busy wheel over the window turns every
# 40 ms; the second spans the timers that take the app from one step of a start to the next.
wait_idle() {
    wait_still "$1" 0 0 0 0 1000 "$load_guard"
}

# Waits until the file $1 exists, is not empty and has held its size, inode and time for 200 ms
# (the app writes its files through a temporary file moved over the target); with a second
# argument, until its stamp (see file_stamp) differs from that one too. Fails with $3.
#   wait_file <path> [<stamp before>] [<message>]
wait_file() {
    local path=$1 before=${2:-} stamp last="" held=0
    for _ in $(seq 1 $((step_guard * 20))); do
        stamp=$(file_stamp "$path")
        if [ -n "$stamp" ] && [ "$stamp" != "$before" ] && [ -s "$path" ] && [ "$stamp" = "$last" ]; then
            held=$((held + 1))
            [ "$held" -ge 4 ] && return
        else
            held=0
        fi
        last=$stamp
        sleep 0.05
    done
    fail "${3:-$path was not written} (within $step_guard s)"
}

# Waits until the file $2 holds a line that matches the pattern $1 (grep -E); fails with $3.
#   wait_line <pattern> <path> <message>
wait_line() {
    for _ in $(seq 1 $((step_guard * 20))); do
        grep -qE "$1" "$2" 2>/dev/null && return
        sleep 0.05
    done
    fail "$3 (within $step_guard s)"
}

# Waits until every JACK port named has carried sound (a peak above 0.01); fails with $2.
#   wait_sound <velmor_jackprobe> <what> <port>...
wait_sound() {
    local probe=$1 what=$2 levels
    shift 2
    levels=$("$probe" sounding "$step_guard" "$@") || fail "$what: not every port sounded within $step_guard s: $(echo $levels)"
}

# Reads several things from a saved project file in one run of velmor_project_probe (its start
# costs a second or more in a sanitizer build): each <name>=<what> sets the variable <name> to
# what the probe prints for <what> (see its "vlm" command). Fails when the file cannot be read.
#   read_project <velmor_project_probe> <file.vlm> <name>=<what>...
read_project() {
    local _rp_probe=$1 _rp_file=$2 _rp_out _rp_pair _rp_n=0 _rp_values
    shift 2
    # The line after the last keeps the empty values at the end.
    _rp_out=$("$_rp_probe" vlm "$_rp_file" "${@#*=}" && echo .) || fail "could not read the saved project $_rp_file"
    mapfile -t _rp_values <<<"$_rp_out"
    for _rp_pair in "$@"; do
        printf -v "${_rp_pair%%=*}" '%s' "${_rp_values[_rp_n]}"
        _rp_n=$((_rp_n + 1))
    done
}

# Inode, size and modification time of a file; empty when there is none.
file_stamp() {
    stat -c '%i %s %.9Y' "$1" 2>/dev/null
}

window_width() {
    xwininfo -display "$display" -id "$1" | awk '/^  Width:/ { print $2 }'
}

window_height() {
    xwininfo -display "$display" -id "$1" | awk '/^  Height:/ { print $2 }'
}

# The editor inside window $1 of editor width $2: sets left and top, the offsets of its border and
# title bar.
editor_offsets() {
    local id=$1 width=$2 w h bottom
    w=$(window_width "$id")
    h=$(window_height "$id")
    left=$(((w - width) / 2))
    bottom=$(xw pixel "$id" 300 $((h - 2)))
    if [ "$bottom" = "0,0,0" ]; then
        top=$left
    else
        top=$((h - 687 - left))
    fi
}

# Clicks editor point ($2, $3) in window $1 (left and top: the editor's offsets in it) and waits
# until the window shows the result: its pixels change, then hold still with the app idle; sets
# pixels. A click whose result does not show in the window waits for its own evidence instead
# (click_only). A fourth argument is accepted and not used.
click_at() {
    click_window "$1" $((left + $2)) $((top + $3))
}

# Clicks editor point ($2, $3) in window $1 and does not wait.
click_only() {
    click_only_window "$1" $((left + $2)) $((top + $3))
}

# The same for point ($2, $3) of window $1 itself (a dialog of its own, say).
click_window() {
    pixels=$(xw click-wait "$1" "$2" "$3" "$still_ms" "$step_guard") ||
        fail "clicking window $1 at ($2, $3) showed nothing (the screen did not change within $step_guard s)"
}

click_only_window() {
    DISPLAY="$display" xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Clicks editor point ($2, $3) of window $1, a Save that writes the file $4, and waits until the
# file was written anew and the window holds still with the app idle; fails with $5.
#   click_save <window> <x> <y> <file> <message>
click_save() {
    local saved
    saved=$(file_stamp "$4")
    click_only "$1" "$2" "$3"
    wait_file "$4" "$saved" "$5"
    wait_still "$1" 0 0 0 0
}

# Pad (column $2, row $3) of the grid in window $1: pad 0's centre at (48, 164), 63 pixels apart.
click_pad() {
    click_at "$1" $((48 + 63 * $2)) $((164 + 63 * $3))
}

# Point ($2, $3) of the box editor's panel in window $1 (the panels sit at (604, 30) of the
# editor).
click_panel() {
    click_at "$1" $((604 + $2)) $((30 + $3))
}

# A fresh home with theme $1, the app started on project file $2 logging to $3: sets id to its
# window (found by its process: the title changes once a project opens), moved to the top left,
# once the project is open and its samples loaded.
start_app_in_theme() {
    local theme=$1 project=$2 log=$3
    make_home
    mkdir -p "$home/.config/Velmor"
    printf 'theme=%s' "$theme" >"$home/.config/Velmor/config.ini"
    start_app "$app" "$log" "$project"

    xw wait-mapped-pid "$app_pid" "$load_guard" >/dev/null || fail "the window was not shown ($theme)"
    id=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$app_pid" --name '.+' | head -n 1)
    [ -n "$id" ] || fail "no window id ($theme)"
    DISPLAY="$display" xdotool windowmove --sync "$id" 0 0
    wait_project "$(basename "$project" .vlm)" "$theme"
}

# Waits until the app's window ($id) carries the project's title $1 and the project's samples
# are loaded (the window is idle); $2 names the run in a failure.
wait_project() {
    local shown
    shown=$(xw wait-title-pid "$app_pid" "$1" "$load_guard") || fail "the project $1 was not opened ($2): the window is titled \"$shown\""
    wait_idle "$id"
}

# utime + stime of the process $1, in clock ticks (getconf CLK_TCK a second).
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null
}
