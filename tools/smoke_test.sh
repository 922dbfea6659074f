#!/usr/bin/env bash
# End-to-end smoke test: runs the built app under Xvfb with a dummy JACK server, checks that its
# window is shown and that it opens 32 JACK output ports, takes a screenshot, closes the window
# and checks that the app quits by itself with status 0.
#
#   tools/smoke_test.sh <path to the Velmor app> <path to velmor_xwindow> <output folder>
set -u

app=$1
xwindow=$2
out=$3
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_init
start_xvfb "$xwindow"
start_jack
make_home
start_app "$app" app.log

DISPLAY="$display" "$xwindow" wait-mapped Velmor 90 >/dev/null || fail "the Velmor window was not shown"

ports=0
for _ in $(seq 1 300); do
    ports=$(jack_lsp 2>/dev/null | grep -c '^Velmor:')
    [ "$ports" -eq 32 ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app exited while starting"
    sleep 0.2
done
[ "$ports" -eq 32 ] || fail "expected 32 JACK output ports of Velmor, found $ports"

# Let the first frames paint, then keep a picture of the screen.
sleep 1
import -display "$display" -window root "$out/smoke-screenshot.png" || fail "screenshot failed"
echo "screenshot: $out/smoke-screenshot.png"

DISPLAY="$display" "$xwindow" close Velmor || fail "could not ask the window to close"

wait_exit "$app_pid"
[ -n "$exit_status" ] || fail "the app did not exit within 10 s of closing its window"
[ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status"

echo "smoke test passed"
