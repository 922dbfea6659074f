#!/usr/bin/env bash
# End-to-end test of the loop and sample box editors, once with the dark and once with the light
# theme, on the generated grid project (velmor_grid_project). With xdotool it opens the box editor,
# picks the loop "Groove" (pad 5, box 6), types the name "Smoke loop", picks a colour, chooses group
# 3, types the tempo 120 and Tab, switches the tempo knob on and presses Apply; then picks the
# sample "Kick" (pad 4, box 5), ticks "Stop on Note Off", types the choke list "5,600" and Tab, and
# saves with the toolbar. The saved project must hold the loop's name, colour, group 3, "obpm" 120
# and a "tempoRatio", and the sample's "off" true and "choke" [5].
# Screenshots: sound-<theme>-<step>.png.
#
#   tools/smoke_sound_box_editors.sh <app> <velmor_xwindow> <velmor_grid_project> <velmor_project_probe> <output folder>
set -u

app=$1
xwindow=$2
gridproject=$3
probe=$4
out=$5
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_init
start_xvfb "$xwindow"
start_jack

click_pause=0.7

shot() {
    import -display "$display" -window root "$out/sound-$theme-$1.png" || fail "screenshot failed ($theme)"
    echo "screenshot: $out/sound-$theme-$1.png"
}

type_text() {
    DISPLAY="$display" xdotool type --delay 80 "$1"
    sleep 0.5
}

key() {
    DISPLAY="$display" xdotool key "$@"
    sleep 0.5
}

run_theme() {
    theme=$1
    local project="$work/$theme"
    "$gridproject" "$project" >/dev/null || fail "could not write the grid project"
    start_app_in_theme "$theme" "$project/grid.vlm" "app-sound-$theme.log"
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" grid 60 >/dev/null || fail "the grid project was not opened ($theme)"

    # The toolbar's "Edit box" (toolbar at (10, 28), the button at its x 88).
    editor_offsets "$id" 603
    click_at "$id" 110 40 1.5
    editor_offsets "$id" 1077

    # The loop "Groove".
    click_pad "$id" 5 0
    shot 1-loop

    # Name field (110, 237, 150 wide): all of it selected, a new name typed over it.
    click_panel "$id" 185 248
    key ctrl+a
    type_text "Smoke loop"

    # Colour picker (110, 293): its grid of 4 by 4 opens below it; the third colour of the first
    # row is palette entry 3.
    click_panel "$id" 185 303
    shot 2-loop-colours
    click_panel "$id" "$colour_x" "$colour_y"

    # Group combo (382, 349, 60 wide): its list opens below it; "3" is the third item.
    click_panel "$id" 412 360
    shot 3-loop-groups
    click_panel "$id" 412 "$group3_y"

    # The BPM field (110, 377, 60 wide): 120 typed over its text, then Tab.
    click_panel "$id" 140 388
    key ctrl+a
    type_text "120"
    key Tab

    # The tempo knob's switch (the knob at (200, 510)), then Apply (375, 480).
    click_panel "$id" $((200 + switch_dx)) $((510 + switch_dy))
    shot 4-loop-tempo-on
    click_panel "$id" 400 $((480 + 10)) 2
    shot 5-loop-applied

    # The sample "Kick".
    click_pad "$id" 4 0
    shot 6-sample

    # "Stop on Note Off", below "Enable Velocity" at (110, 410).
    click_panel "$id" 150 "$off_y"

    # The choke field (110, 377, 150 wide): "5,600" typed, then Tab (focus leaves: parsed).
    click_panel "$id" 185 388
    key ctrl+a
    type_text "5,600"
    key Tab
    shot 7-sample-set

    # The toolbar's "Save" (x 28) writes the opened project.
    click_at "$id" 50 40 3

    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close ($theme)"
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not exit within 60 s of closing its window ($theme)"
    [ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status ($theme)"

    local vlm="$project/grid.vlm" name colour group obpm ratio off choke
    name=$("$probe" vlm "$vlm" box:6:name)
    colour=$("$probe" vlm "$vlm" box:6:color)
    group=$("$probe" vlm "$vlm" box:6:group)
    obpm=$("$probe" vlm "$vlm" box:6:obpm)
    ratio=$("$probe" vlm "$vlm" box:6:tempoRatio)
    off=$("$probe" vlm "$vlm" box:5:off)
    choke=$("$probe" vlm "$vlm" box:5:choke | tr -d ' \n')
    echo "loop: name '$name' colour $colour group $group obpm $obpm tempoRatio $ratio; sample: off $off choke $choke ($theme)"
    [ "$name" = "Smoke loop" ] || fail "the loop's name is '$name' ($theme)"
    [ "$colour" = "$colour_value" ] || fail "the loop's colour is '$colour', not $colour_value ($theme)"
    [ "$group" = 3 ] || fail "the loop's group is '$group', not 3 ($theme)"
    [ "${obpm%.0}" = 120 ] || fail "the loop's obpm is '$obpm', not 120 ($theme)"
    [ -n "$ratio" ] && [ "$ratio" != "null" ] || fail "the loop has no tempoRatio ($theme)"
    [ "$off" = true ] || [ "$off" = 1 ] || fail "the sample's off is '$off' ($theme)"
    [ "$choke" = "[5]" ] || fail "the sample's choke is '$choke', not [5] ($theme)"
}

# Points of the popups and small controls, read off the screenshots (both themes lay them out alike).
colour_x=182
colour_y=325
colour_value=3
group3_y=420
switch_dx=8
switch_dy=6
off_y=444

run_theme Dark
run_theme Light

echo "sound box editors smoke test passed"
