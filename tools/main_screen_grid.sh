#!/usr/bin/env bash
# A look at the main screen with a project open: writes a project with a box of every kind, starts
# the built app on it under Xvfb with a dummy JACK server, once in the dark and once in the light
# theme, and clicks with xdotool, taking a screenshot after each step:
#   loaded        the project as opened
#   pad-held      the mouse held down on the sample pad "Kick" (pad 5)
#   page3         after a click on page button 3
#   playing       after a click on the transport bar's play button
#   tempo         stopped again, then three clicks on the tempo bar's increase button (120 -> 123)
#   volume        the master volume knob dragged down
#   apply-asked   a click on the tempo bar's Apply button: the question before the loops convert
#   converted     its confirm button clicked, and the conversion given time to end
#   selected      the page editor opened from the toolbar, then a right-button drag from pad 1
#                 to pad 11 (columns 1-3, rows 1-2)
#
#   tools/main_screen_grid.sh <build folder> <output folder>     e.g. build/test build/test/main-grid
set -u

build=$1
out=$2
app="$build/Velmor_artefacts/RelWithDebInfo/Standalone/Velmor"
xwindow="$build/tests/smoke/velmor_xwindow"
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

"$build/tests/smoke/velmor_grid_project" "$work/project" >/dev/null || fail "could not write the project"

run_theme() {
    local theme=$1 key id left top h
    key=$(echo "$theme" | tr 'A-Z' 'a-z')
    # The project opens 500 ms after start and its samples load in the wait that follows.
    start_app_in_theme "$theme" "$work/project/grid.vlm" "app-$key.log"
    h=$(xwininfo -display "$display" -id "$id" | awk '/^  Height:/ { print $2 }')
    left=0
    top=$((h - 687))

    at() { DISPLAY="$display" xdotool mousemove --window "$id" $((left + $1)) $((top + $2)); }
    pad() { at $((48 + 63 * $1)) $((164 + 63 * $2)); }
    shot() {
        sleep 0.7
        import -display "$display" -window "$id" "$out/$key-$1.png" || fail "screenshot $1 failed ($theme)"
        echo "screenshot: $out/$key-$1.png"
    }

    pad 3 2
    shot loaded

    pad 4 0
    DISPLAY="$display" xdotool mousedown 1
    shot pad-held
    DISPLAY="$display" xdotool mouseup 1

    at 555 290
    DISPLAY="$display" xdotool click 1
    shot page3
    at 555 164
    DISPLAY="$display" xdotool click 1
    sleep 0.5

    at 240 41
    DISPLAY="$display" xdotool click 1
    sleep 1.5
    shot playing
    at 240 41
    DISPLAY="$display" xdotool click 1
    sleep 0.5

    at 426 34
    DISPLAY="$display" xdotool click 1 sleep 0.3 click 1 sleep 0.3 click 1
    at 300 400
    shot tempo

    at 548 40
    DISPLAY="$display" xdotool mousedown 1 sleep 0.1
    at 548 70
    DISPLAY="$display" xdotool sleep 0.1
    at 548 100
    DISPLAY="$display" xdotool sleep 0.1 mouseup 1
    shot volume

    # The Apply button sits at (90, 4) of the tempo bar. The confirm button is the left one of the
    # question's pair, 90 x 25 at (w/2 - 95, 115) of the 297 x 153 alert box centred on the editor.
    at 462 40
    DISPLAY="$display" xdotool click 1
    shot apply-asked
    at $(((603 - 297) / 2 + 297 / 2 - 95 + 45)) $(((687 - 153) / 2 + 115 + 12))
    DISPLAY="$display" xdotool click 1
    sleep 3
    shot converted

    at 138 40
    DISPLAY="$display" xdotool click 1
    sleep 1
    pad 0 0
    DISPLAY="$display" xdotool mousedown 3 sleep 0.2
    pad 1 0
    DISPLAY="$display" xdotool sleep 0.2
    pad 2 1
    DISPLAY="$display" xdotool sleep 0.2 mouseup 3
    shot selected

    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
}

run_theme Dark
run_theme Light

echo "main screen grid look done"
