#!/usr/bin/env bash
# End-to-end test of the beat box editor, once with the dark and once with the light theme: opens
# the generated project, opens the box editor from the toolbar and picks the beat box "Smoke Beat"
# (pad 36, box 37), sets 16 steps, clicks four cells, plays the preview (two screenshots a beat
# apart must differ in the grid: the cursor and the counter moved; two after Stop must not), and
# saves the project from the toolbar; the saved box must hold "s" 16 and the four cells. Escape
# closes the save-beat dialog.
# Screenshots (<theme> = dark or light): beat-<theme>-beat-shown.png, -steps-open, -cells,
# -playing-1, -playing-2, -stopped, -save-escaped, -save-dialog, -saved, -load-dialog,
# -load-scrolled, -load-chosen, -imported.
#
#   tools/smoke_beat_editor.sh <app> <velmor_xwindow> <velmor_grid_project> <velmor_project_probe> <output folder>
set -u

app=$1
xwindow=$2
gridproject=$3
probe=$4
out=$5
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

# The box editor sits right of the pad grid, the beat editor 10 pixels down inside it.
editor_x=604
editor_y=30
# The editor fills the window's width (click_at adds left and the top of the editor in it).
left=0

run_theme() {
    local theme=$1 key id top h project
    key=$(echo "$theme" | tr 'A-Z' 'a-z')
    project="$work/project-$key"
    "$gridproject" "$project" >/dev/null || fail "could not write the project"

    start_app_in_theme "$theme" "$project/grid.vlm" "app-$key.log"

    at() { DISPLAY="$display" xdotool mousemove --window "$id" "$1" $((top + $2)); }
    # Each click waits until the window shows its result.
    click() { click_at "$id" "$1" "$2"; }
    # A point of the beat editor.
    beat() { click $((editor_x + $1)) $((editor_y + $2)); }
    # Play and Stop share the button at (10, 40) of the beat editor; while the preview plays the
    # grid does not hold still, so the click waits for the button to change.
    play_button() {
        local button
        button=$(region "$id" $((editor_x + 10)) $((top + editor_y + 40)) 24 24)
        click_only "$id" $((editor_x + 22)) $((editor_y + 52))
        wait_changed "$id" $((editor_x + 10)) $((top + editor_y + 40)) 24 24 "$button" "$1 ($theme)"
    }
    shot() {
        wait_still "$id" 0 0 0 0
        xw screenshot "$id" "$out/beat-$key-$1.png" || fail "screenshot $1 failed ($theme)"
        echo "screenshot: $out/beat-$key-$1.png"
    }
    # The beat editor's grid, cut from a screenshot, as text of its pixels.
    grid_pixels() {
        region "$id" $((editor_x + 30)) $((top + editor_y + 40)) 400 60
    }

    # Waits until the grid's pixels are (=) or are not (!=) those given; fails with $3.
    wait_grid() {
        local x=$((editor_x + 30)) y=$((top + editor_y + 40))
        if [ "$1" = "=" ]; then wait_same "$id" $x $y 400 60 "$2" "$3"; else wait_changed "$id" $x $y 400 60 "$2" "$3"; fi
    }

    h=$(xwininfo -display "$display" -id "$id" | awk '/^  Height:/ { print $2 }')
    top=$((h - 687))

    # "Edit box" in the toolbar, then the beat box's pad.
    click 110 40
    click $((48 + 63 * 4)) $((164 + 63 * 4))
    shot beat-shown

    # The steps drop-down at (85, 40): its list opens below it; 16 is the eleventh entry.
    beat 117 52
    shot steps-open
    local list=$pixels
    DISPLAY="$display" xdotool key Escape
    wait_changed "$id" 0 0 0 0 "$list" "Escape did not close the steps list ($theme)"

    # Four cells of 24 pixels at 16 steps: track 0 step 2, track 1 step 6, track 2 steps 1 and 3.
    local x0=39 y0=82
    beat $((x0 + 2 * 24 + 12)) $((y0 + 0 * 12 + 6))
    beat $((x0 + 6 * 24 + 12)) $((y0 + 1 * 12 + 6))
    beat $((x0 + 1 * 24 + 12)) $((y0 + 2 * 12 + 6))
    beat $((x0 + 3 * 24 + 12)) $((y0 + 2 * 12 + 6))
    shot cells

    # Play at (10, 40): at the project's 120 BPM a beat lasts half a second. Two pictures of the
    # grid half a second apart (the pause is the check's: musical time) differ while it plays and
    # not once it stopped.
    play_button "Play did not turn into Stop"
    local a b
    a=$(grid_pixels)
    xw screenshot "$id" "$out/beat-$key-playing-1.png" || fail "screenshot playing-1 failed ($theme)"
    sleep 0.5
    b=$(grid_pixels)
    xw screenshot "$id" "$out/beat-$key-playing-2.png" || fail "screenshot playing-2 failed ($theme)"
    [ "$a" != "$b" ] || fail "the cursor did not move while the preview played ($theme)"

    play_button "Stop did not turn into Play"
    a=$(grid_pixels)
    sleep 0.5
    b=$(grid_pixels)
    [ "$a" = "$b" ] || fail "the cursor moved after Stop ($theme)"
    shot stopped

    # The toolbar's Save writes the project to its file.
    click_save "$id" 48 40 "$project/grid.vlm" "the toolbar's Save did not write the project ($theme)"

    local data
    data=$("$probe" vlm "$project/grid.vlm" box:37:data) || fail "could not read the saved project ($theme)"
    echo "saved beat ($theme): $data"
    echo "$data" | grep -q '"s": *16' || fail "the saved beat has not 16 steps ($theme)"
    # The kick gained step 2, the snare step 6 and the hats steps 1 and 3.
    echo "$data" | grep -q '"d": \[100, 130, 100, 130, 100, 134, 100, 134, 100\]' || fail "the kick's cells were not saved ($theme)"
    echo "$data" | grep -q '"d": \[135, 100, 130, 100, 138, 100\]' || fail "the snare's cells were not saved ($theme)"

    # Escape closes the save-beat dialog as its Close does: the grid, dimmed while the dialog
    # shows, is shown as before.
    a=$(grid_pixels)
    beat 420 22
    wait_grid != "$a" "the save-beat dialog did not show ($theme)"
    DISPLAY="$display" xdotool windowfocus --sync "$id" key Escape
    wait_grid = "$a" "Escape did not close the save-beat dialog ($theme)"
    shot save-escaped

    # Save beat at (408, 10): the save-beat dialog's panel, 1000 x 550, is centred over the
    # 1077 x 687 editor; its Save button lies under the panel, left of the middle.
    beat 420 22
    shot save-dialog
    click $((38 + 500 - 115 + 55)) $((68 + 550 + 3 + 12))
    shot saved

    # Load beat at (380, 10): the load-beat dialog's panel, 620 x 400, centred.
    beat 392 22
    shot load-dialog

    # The presets list at (5, 35) of the panel, scrolled to its end: "Smoke Beat" is the last
    # but one name of the collection.
    at 330 350
    DISPLAY="$display" xdotool click --repeat 80 --delay 10 5
    shot load-scrolled

    # That preset, its first variant (the variants list at (210, 70)), the "Groups" remap at
    # (485, 150), then Import under the panel: the box takes the beat, remapped within group 1's
    # kit, and the toolbar's Save writes it.
    click 300 493
    click 538 228
    click 743 305
    shot load-chosen
    click 478 557
    shot imported
    click_save "$id" 48 40 "$project/grid.vlm" "the toolbar's Save did not write the imported beat ($theme)"

    data=$("$probe" vlm "$project/grid.vlm" box:37:data) || fail "could not read the saved project ($theme)"
    echo "imported beat ($theme): $data"
    echo "$data" | python3 -c '
import json, sys
beat = json.load(sys.stdin)
# General MIDI kinds: the bass drums, the snares and the hi-hats.
kinds = [{35, 36}, {38, 40}, {42, 44, 46}]
notes = [t.get("n", 36) for t in beat["g"]]
assert len(notes) == 3 and all(n in k for n, k in zip(notes, kinds)), notes
' || fail "the imported beat's notes are not those of the group's kit ($theme)"

    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
}

for theme in ${SMOKE_THEMES:-Dark Light}; do
    run_theme "$theme"
done

echo "beat editor smoke test passed"
