#!/usr/bin/env bash
# End-to-end test of the box editor, once with the dark and once with the light theme, on the
# generated grid project (velmor_grid_project). With xdotool it opens the box editor, clicks an
# empty pad (pad 16) and its "Loop" button, the tempo box (pad 6) and types 150 and Tab into its
# tempo field, the stop box (pad 2) and chooses "All", the sample "Kick" (pad 4) while its file is
# away and once it is back (its file buttons must follow it), then saves with the toolbar. The saved
# project must hold a loop box on pad 16, tempo 150 in the tempo box and group 0 in the stop box.
# Screenshots of each panel: box-<theme>-<step>.png.
#
#   tools/smoke_box_editor.sh <app> <velmor_xwindow> <velmor_grid_project> <velmor_project_probe> <output folder>
set -u

app=$1
xwindow=$2
gridproject=$3
probe=$4
out=$5
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

shot() { screenshot "box-$theme-$1.png"; }

run_theme() {
    theme=$1
    make_home
    mkdir -p "$home/.config/Velmor"
    printf 'theme=%s\r\n' "$theme" >"$home/.config/Velmor/config.ini"

    local project="$work/$theme"
    mkdir -p "$project"
    "$gridproject" "$project" >/dev/null || fail "could not write the grid project"
    start_app "$app" "app-box-$theme.log" "$project/grid.vlm"

    DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90 >/dev/null || fail "the Velmor window was not shown ($theme)"
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" grid 60 >/dev/null || fail "the grid project was not opened ($theme)"
    local id
    id=$(DISPLAY="$display" xdotool search --name '^grid$' | head -n 1)
    [ -n "$id" ] || fail "no window id for Velmor ($theme)"
    wait_idle "$id"

    # The toolbar's "Edit box" (toolbar at (10, 28), the button at its x 88).
    editor_offsets "$id" 603
    click_at "$id" 110 40
    editor_offsets "$id" 1077
    shot 1-nothing-selected

    click_pad "$id" 0 0
    shot 2-note

    click_pad "$id" 0 2
    shot 3-empty
    # "Loop": the third of the empty panel's buttons (x 235, y 240, about 50 square).
    click_panel "$id" 258 262
    shot 4-loop

    click_pad "$id" 6 0
    # The tempo field at (70, 10, 35, 25): all of it selected, then 150 typed over it.
    click_panel "$id" 87 22
    DISPLAY="$display" xdotool key ctrl+a
    DISPLAY="$display" xdotool type --delay 80 "150"
    DISPLAY="$display" xdotool key Tab
    wait_still "$id" 0 0 0 0
    shot 5-tempo

    click_pad "$id" 2 0
    # The group selector at (70, 10, 60 wide); its grid of 3 columns opens below it, "All" last.
    click_panel "$id" 100 22
    shot 6-stop-open
    click_panel "$id" 130 93
    shot 7-stop

    # The sample "Kick" (pad 4) shown while its file is away: its Convert, open-in-external-app and
    # Save metadata buttons (the panel's row at (56, 0) to (140, 26)) are disabled and it has no
    # waveform. Its file put back, the editor's watch (a look a second) enables them and reloads it.
    mv "$project/Kick.wav" "$project/Kick.away" || fail "could not move the sample's file away ($theme)"
    click_pad "$id" 4 0
    shot 8-sample-missing
    local buttons
    buttons=$(region "$id" $((left + 604 + 56)) $((top + 30)) 84 26)
    mv "$project/Kick.away" "$project/Kick.wav" || fail "could not put the sample's file back ($theme)"
    wait_changed "$id" $((left + 604 + 56)) $((top + 30)) 84 26 "$buttons" \
        "the sample editor's buttons did not follow its file back ($theme)"
    wait_idle "$id"
    shot 9-sample-back

    # The toolbar's "Save" (x 28) writes the opened project.
    click_save "$id" 50 40 "$project/grid.vlm" "the toolbar's Save did not write the project ($theme)"

    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close ($theme)"
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not exit within 60 s of closing its window ($theme)"
    [ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status ($theme)"

    local type bpm group
    read_project "$probe" "$project/grid.vlm" type=box:17:type bpm=box:7:bpm group=box:3:group
    [ "$type" = 6 ] || fail "box 17 of the saved project has type '$type', not a loop ($theme)"
    [ "$bpm" = 150 ] || fail "the tempo box of the saved project has bpm '$bpm', not 150 ($theme)"
    [ "$group" = 0 ] || fail "the stop box of the saved project has group '$group', not 0 ($theme)"
}

run_theme Dark
run_theme Light

echo "box editor smoke test passed"
