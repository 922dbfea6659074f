#!/usr/bin/env bash
# End-to-end test of the main screen: runs the built app under Xvfb with a dummy JACK server, once
# with the dark and once with the light theme in its settings file, and keeps a screenshot of each
# (main-dark.png, main-light.png). In the dark run it clicks the toolbar's "Edit box" button with
# xdotool: the window must turn 1077 wide and stay on the screen, and a second click must bring it
# back to 603.
#
#   tools/smoke_main_screen.sh <path to the Velmor app> <path to velmor_xwindow> <output folder>
set -u

app=$1
xwindow=$2
out=$3
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_init
start_xvfb "$xwindow"
start_jack

window_width() {
    xwininfo -display "$display" -id "$1" | awk '/^  Width:/ { print $2 }'
}

window_height() {
    xwininfo -display "$display" -id "$1" | awk '/^  Height:/ { print $2 }'
}

# True when the window width $1 is the editor width $2 plus a border of at most 8 pixels.
width_fits() {
    [ -n "$1" ] && [ "$1" -ge "$2" ] && [ "$1" -le $(($2 + 8)) ]
}

window_x() {
    xwininfo -display "$display" -id "$1" | awk '/Absolute upper-left X:/ { print $4 }'
}

# Waits up to 5 s for the window $1 to lie wholly on the 1400 pixel wide screen; prints its x.
wait_on_screen() {
    local id=$1 x="" w
    for _ in $(seq 1 50); do
        x=$(window_x "$id")
        w=$(window_width "$id")
        [ -n "$x" ] && [ -n "$w" ] && [ "$x" -ge 0 ] && [ $((x + w)) -le 1400 ] && break
        sleep 0.1
    done
    echo "$x"
}

# Waits up to 5 s for the window to take the editor width $2 (and its border); prints the width
# it has at the end.
wait_width() {
    local id=$1 want=$2 w=""
    for _ in $(seq 1 50); do
        w=$(window_width "$id")
        width_fits "$w" "$want" && break
        sleep 0.1
    done
    echo "$w"
}

run_theme() {
    local theme=$1 shot=$2
    make_home
    mkdir -p "$home/.config/Velmor"
    printf 'theme=%s' "$theme" >"$home/.config/Velmor/config.ini"
    start_app "$app" "app-$theme.log"

    # The window shows the project name once the editor has started.
    DISPLAY="$display" "$xwindow" wait-mapped "New Project" 90 >/dev/null || fail "the Velmor window was not shown ($theme)"
    local id
    id=$(DISPLAY="$display" xdotool search --name '^New Project$' | head -n 1)
    [ -n "$id" ] || fail "no window id for Velmor ($theme)"

    # The window's own border adds a few pixels to the editor's width.
    local w frame x
    sleep 1
    w=$(window_width "$id")
    width_fits "$w" 603 || fail "the $theme window is $w wide at start, not 603 and its border"
    frame=$((w - 603))

    sleep 1
    import -display "$display" -window root "$out/$shot" || fail "screenshot failed ($theme)"
    echo "screenshot: $out/$shot"

    if [ "$theme" = Dark ]; then
        # "Edit box" sits at x 88 of the toolbar, which sits at (10, 28) in the editor. The editor
        # sits inside the window's border, below the window's own title bar when it draws one;
        # without a window manager the title bar's height is left empty (black) below the editor.
        local left=$((frame / 2)) top height bottom
        height=$(window_height "$id")
        bottom=$(import -display "$display" -window "$id" -crop "1x1+300+$((height - 2))" txt:- | tail -n 1 | awk '{ print $2 }')
        if [ "$bottom" = "(0,0,0)" ]; then
            top=$((frame / 2))
        else
            top=$((height - 687 - frame / 2))
        fi
        DISPLAY="$display" xdotool mousemove --window "$id" $((left + 110)) $((top + 40)) click 1
        w=$(wait_width "$id" 1077)
        width_fits "$w" 1077 || fail "after clicking Edit box the window is $w wide, not 1077 and its border"
        # The window was centred at 603 wide; widened where it stood it would run past the right edge.
        x=$(wait_on_screen "$id")
        [ -n "$x" ] && [ "$x" -ge 0 ] && [ $((x + w)) -le 1400 ] || fail "the widened window lies at x $x, $w wide: past the screen's edge"
        sleep 0.5
        import -display "$display" -window root "$out/main-dark-box-editor.png" || fail "screenshot failed"
        echo "screenshot: $out/main-dark-box-editor.png"

        DISPLAY="$display" xdotool mousemove --window "$id" $((left + 110)) $((top + 40)) click 1
        w=$(wait_width "$id" 603)
        width_fits "$w" 603 || fail "after the second click the window is $w wide, not 603 and its border"
    fi

    DISPLAY="$display" "$xwindow" close "New Project" || fail "could not ask the window to close ($theme)"
    # A loaded machine can take a while to shut the app down.
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not exit within 60 s of closing its window ($theme)"
    [ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status ($theme)"
}

run_theme Dark main-dark.png
run_theme Light main-light.png

echo "main screen smoke test passed"
