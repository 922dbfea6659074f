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

pids=()
work=$(mktemp -d /tmp/velmor-smoke.XXXXXX)

cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    sleep 0.5
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && { echo "--- app output:" >&2; tail -n 40 "$work/app.log" >&2; }
    exit 1
}

# A display number nobody uses.
display=""
for n in $(seq 91 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || fail "no free X display number"

Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)

for _ in $(seq 1 50); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo -display "$display" >/dev/null 2>&1 || fail "Xvfb did not start on $display"
DISPLAY="$display" "$xwindow" intern-wm-atoms || fail "could not prepare the display"

# A JACK server of our own, under a name nobody else uses.
export JACK_DEFAULT_SERVER="velmor-smoke-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 -P 32 -C 2 >"$work/jackd.log" 2>&1 &
pids+=($!)

for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log" >&2; fail "jackd did not start"; }

# A fresh home whose holder settings select JACK, so the app never touches the real user's files.
home="$work/home"
mkdir -p "$home/.config"
cat >"$home/.config/Velmor.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML

HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY="$display" \
    ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" \
    "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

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

status=""
for _ in $(seq 1 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        status=$?
        break
    fi
    sleep 0.1
done
[ -n "$status" ] || fail "the app did not exit within 10 s of closing its window"
[ "$status" -eq 0 ] || fail "the app exited with status $status"

echo "smoke test passed"
