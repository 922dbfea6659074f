#!/usr/bin/env bash
# End-to-end look at the pad grid under Xvfb: writes a project with a box of every kind, shows it
# in the grid preview in both themes and takes a screenshot after each step: the page as loaded,
# a click on page button 3 and back on page 1, and a right-button drag that selects pads 0 to 10.
#
#   tools/grid_preview.sh <build folder> <output folder>      e.g. build/test build/test/grid-preview
set -u

build=$1
out=$2
xwindow="$build/tests/smoke/velmor_xwindow"
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_init
start_xvfb "$xwindow"
make_home

"$build/tests/smoke/velmor_grid_project" "$work/project" >/dev/null || fail "could not write the project"

shot() {
    sleep 0.6
    import -display "$display" -window root -crop 700x720+0+0 "$out/$1.png" || fail "screenshot $1 failed"
    echo "screenshot: $out/$1.png"
}

for theme in Dark Light; do
    HOME="$home" DISPLAY="$display" "$build/tests/smoke/velmor_grid_preview" "$work/project/grid.vlm" "$theme" \
        >"$work/app-$theme.log" 2>&1 &
    pid=$!
    smoke_track "$pid"
    DISPLAY="$display" "$xwindow" wait-mapped Velmor 60 >/dev/null || fail "the preview window was not shown"

    wid=$(DISPLAY="$display" xdotool search --name '^Velmor$' | head -n 1)
    DISPLAY="$display" xdotool windowmove "$wid" 0 0
    sleep 0.5
    read -r x0 y0 <<<"$(DISPLAY="$display" xdotool getwindowgeometry "$wid" | sed -n 's/ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')"
    key=$(echo "$theme" | tr 'A-Z' 'a-z')

    # Grid origin in the window: (10, 60); pad centres at 38 + 63c, 104 + 63r; page buttons at x 545.
    pad() { echo $((x0 + 10 + 38 + 63 * $1)) $((y0 + 60 + 104 + 63 * $2)); }

    DISPLAY="$display" xdotool mousemove $(pad 2 2)
    shot "grid-$key-loaded"

    DISPLAY="$display" xdotool mousemove $((x0 + 10 + 545)) $((y0 + 60 + 104 + 63 * 2)) click 1
    shot "grid-$key-page3"
    DISPLAY="$display" xdotool mousemove $((x0 + 10 + 545)) $((y0 + 60 + 104)) click 1
    sleep 0.3

    DISPLAY="$display" xdotool mousemove $(pad 0 0) sleep 0.2 mousedown 3 sleep 0.2 \
        mousemove $(pad 1 0) sleep 0.2 mousemove $(pad 2 1) sleep 0.2
    shot "grid-$key-dragging"
    DISPLAY="$display" xdotool mouseup 3
    shot "grid-$key-selected"

    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done

echo "grid preview done"
