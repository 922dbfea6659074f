#!/usr/bin/env bash
# End-to-end smoke test: runs the built app under Xvfb with a dummy JACK server, checks that its
# window is shown, that it opens 32 JACK output ports and that JACK runs its audio callback, takes
# a screenshot, closes the window, checks that the app quits by itself with status 0 and that the
# settings file holds what the app wrote.
#
#   tools/smoke_test.sh <Velmor app> <velmor_xwindow> <output folder> <velmor_jackprobe>
set -u

app=$1
xwindow=$2
out=$3
jackprobe=$4
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"
make_home
start_app "$app" app.log

# The window shows the project name once the editor has started.
id=$(xw wait-mapped "New Project" "$load_guard") || fail "the Velmor window was not shown"

ports=0
for _ in $(seq 1 $((load_guard * 20))); do
    ports=$(jack_lsp 2>/dev/null | grep -c '^Velmor:')
    [ "$ports" -eq 32 ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app exited while starting"
    sleep 0.05
done
[ "$ports" -eq 32 ] || fail "expected 32 JACK output ports of Velmor, found $ports"

# The app's audio callback, counted through JACK: about 187 cycles a second at 48 kHz / 256.
port=$(jack_lsp 2>/dev/null | grep '^Velmor:' | head -n 1)
probe=$("$jackprobe" "$port" 2) || fail "could not probe $port"
echo "audio callback: $probe"
read -r _ callbacks _ cycles <<<"$probe"
[ "$cycles" -gt 100 ] || fail "JACK ran only $cycles cycles in 2 s"
[ "$callbacks" -ge $((cycles * 9 / 10)) ] || fail "the app's audio callback ran in $callbacks of $cycles cycles"

# libcurl and its TLS stack are opened by the first HTTP request, not at start.
if grep -q 'libcurl' "/proc/$app_pid/maps"; then
    fail "libcurl is loaded at start, before any HTTP request"
fi

# Once the window is painted (it holds still), a picture of the screen.
wait_still "$id" 0 0 0 0
xw screenshot root "$out/smoke-screenshot.png" || fail "screenshot failed"
echo "screenshot: $out/smoke-screenshot.png"

DISPLAY="$display" "$xwindow" close "New Project" || fail "could not ask the window to close"

wait_exit "$app_pid"
[ -n "$exit_status" ] || fail "the app did not exit within 10 s of closing its window"
[ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status"

# The app rewrote its settings file at start, with its 8 keys.
ini="$home/.config/Velmor/config.ini"
[ -f "$ini" ] || fail "the app wrote no settings file"
for key in cacheFolder theme lastLoopFolder lastSampleFolder windowScale autoConvertTempo autoConvertDelay mediaExplorerFolders; do
    grep -q "^$key=" "$ini" || fail "the settings file lacks $key"
done
grep -q "^windowScale=10000" "$ini" || fail "the settings file does not hold the default zoom"

echo "smoke test passed"
