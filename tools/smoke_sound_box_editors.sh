#!/usr/bin/env bash
# End-to-end test of the loop and sample box editors, once with the dark and once with the light
# theme, on the generated grid project (velmor_grid_project). With xdotool it opens the box editor,
# picks the loop "Groove" (pad 5, box 6), types the name "Smoke loop", picks a colour, chooses group
# 3, types the tempo 120 and Tab, switches the tempo knob on and presses Apply; presses Play and
# Stop; writes the loop's file anew and sees its cache file deleted within 10 s and a new one written
# by the reload; switches the low-pass knob on, drags it to 2 kHz and presses Apply. Then it picks
# "Slow loop" (pad 10, box 11) and imports three files through the chooser (the folder typed in
# its path box, the files Ctrl-clicked), which fill box 11 and the next free boxes 15 and 16. Then
# it picks the sample "Kick" (pad 4, box 5), ticks "Stop on Note Off", types the choke list "5,600"
# and Tab, and saves with the toolbar. The saved project must hold the loop's name, colour, group
# 3, "obpm" 120, a "tempoRatio" and "lpf" 2000, the three imported loops, and the sample's "off"
# true and "choke" [5].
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

smoke_start "$xwindow"

# A picture of the screen once the window holds still.
shot() {
    wait_still "$id" 0 0 0 0
    screenshot "sound-$theme-$1.png"
}

# Keys typed and pressed go to the focused field in order, before the clicks that follow them.
type_text() {
    DISPLAY="$display" xdotool type --delay 80 "$1"
}

key() {
    DISPLAY="$display" xdotool key "$@"
}

# Drags in window $1 from panel point ($2, $3) by ($4, $5) pixels, in two moves, the button
# released once the app has handled them; waits until the window holds still.
drag_panel() {
    local x=$((left + 604 + $2)) y=$((top + 30 + $3))
    DISPLAY="$display" xdotool mousemove --window "$1" "$x" "$y" mousedown 1
    wait_app "$1"
    DISPLAY="$display" xdotool mousemove --window "$1" $((x + $4 / 2)) $((y + $5 / 2)) \
        mousemove --window "$1" $((x + $4)) $((y + $5))
    wait_app "$1"
    DISPLAY="$display" xdotool mouseup 1
    wait_still "$1" 0 0 0 0
}

# Clicks point ($2, $3) of window $1 (a dialog), with the key $4 held (none when empty), and waits
# until the dialog shows the result.
click_dialog() {
    local keys=${4:-}
    [ -z "$keys" ] || DISPLAY="$display" xdotool keydown "$keys"
    click_window "$1" "$2" "$3"
    [ -z "$keys" ] || DISPLAY="$display" xdotool keyup "$keys"
}

# Apply in the loop editor (375, 480): the loop is loaded anew behind the busy wheel.
apply_loop() {
    click_panel "$id" 400 $((480 + 10))
    wait_idle "$id"
}

# The shown loop "Groove" plays a converted copy of its file from the cache. Its file written anew
# (Kick's sound, through a temporary file moved over it): the editor's file watch must delete the
# cache file within 10 s (the ThreadSanitizer build runs the app several times slower than the
# others), and the reload writes a new one (its name holds the file's new time).
rewrite_loop_file() {
    local project=$1 cache old fresh=""
    cache=$(find "$home" -type d -name cache | head -n 1)
    [ -n "$cache" ] || fail "no cache folder ($theme)"
    old=$(ls -t "$cache" | grep '\.wav$' | head -n 1)
    [ -n "$old" ] || fail "the converted loop has no cache file ($theme)"

    cp "$project/Kick.wav" "$project/groove.tmp" && mv "$project/groove.tmp" "$project/Groove 120bpm.wav" ||
        fail "could not write the loop's file ($theme)"
    for _ in $(seq 1 100); do
        [ -e "$cache/$old" ] || break
        sleep 0.1
    done
    [ ! -e "$cache/$old" ] || fail "the cache file $old was not deleted within 10 s of the file's change ($theme)"

    for _ in $(seq 1 100); do
        fresh=$(ls -t "$cache" | grep '\.wav$' | head -n 1)
        [ -n "$fresh" ] && [ "$fresh" != "$old" ] && break
        sleep 0.1
    done
    [ -n "$fresh" ] && [ "$fresh" != "$old" ] || fail "the reload wrote no new cache file ($theme)"
    echo "cache: $old deleted, $fresh written after the file changed ($theme)"
    wait_idle "$id"
}

# "Slow loop" (pad 10): its open-file button (0, 0) opens JUCE's chooser (600 by 500); the folder
# is typed into its path box (62), then the first three files of its list (rows 22 pixels apart
# from y 96, sorted by name: Bass, Drums, Groove) are clicked with Ctrl held, and Open (546, 475).
import_three_files() {
    local folder="$work/$theme-import" dialog
    "$gridproject" "$folder" >/dev/null || fail "could not write the files to import ($theme)"
    rm -f "$folder/grid.vlm"

    click_pad "$id" 2 1
    click_only "$id" $((604 + 12)) $((30 + 12))
    dialog=$(xw wait-mapped "Select loop audio file ..." "$step_guard") || fail "the chooser did not open ($theme)"
    wait_still "$dialog" 0 0 0 0
    shot 10-chooser

    # Return takes the chooser to the folder typed; its list (empty for the home folder it opens
    # in) is read behind it, and shows the files once the selection was cleared for the new folder.
    local listed
    click_dialog "$dialog" 162 63
    key ctrl+a
    type_text "$folder"
    listed=$(region "$dialog" 30 90 500 300)
    key Return
    wait_changed "$dialog" 30 90 500 300 "$listed" "Return did not list the files of $folder ($theme)"
    click_dialog "$dialog" 100 96
    click_dialog "$dialog" 100 118 ctrl
    click_dialog "$dialog" 100 140 ctrl
    wait_still "$dialog" 0 0 0 0
    screenshot "sound-$theme-11-chooser-files.png"
    # Open: the chooser closes and the three files load.
    click_only_window "$dialog" 546 475
    xw wait-unmapped "Select loop audio file ..." "$step_guard" || fail "the chooser did not close ($theme)"
    wait_idle "$id"
    shot 12-imported
}

run_theme() {
    theme=$1
    local project="$work/$theme"
    "$gridproject" "$project" >/dev/null || fail "could not write the grid project"
    start_app_in_theme "$theme" "$project/grid.vlm" "app-sound-$theme.log"
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" grid 60 >/dev/null || fail "the grid project was not opened ($theme)"

    # The toolbar's "Edit box" (toolbar at (10, 28), the button at its x 88).
    editor_offsets "$id" 603
    click_at "$id" 110 40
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
    apply_loop
    shot 5-loop-applied

    # Play (10, 40): with the transport stopped the loop starts at once, the stop button takes
    # the play button's place and the cursor runs over the waveform (the window does not hold
    # still while it plays). Then Stop.
    local button
    button=$(region "$id" $((left + 614)) $((top + 70)) 24 24)
    click_only "$id" $((604 + 20)) $((30 + 50))
    wait_changed "$id" $((left + 614)) $((top + 70)) 24 24 "$button" "Play did not turn into Stop ($theme)"
    screenshot "sound-$theme-6-loop-playing.png"
    click_panel "$id" 20 50

    rewrite_loop_file "$project"
    shot 7-loop-reloaded

    # The low-pass knob's switch (the knob at (40, 510)), then a drag from the knob's centre 100
    # pixels left and 70 down: 170 steps from 20 kHz down to 2 kHz. Apply.
    click_panel "$id" $((40 + switch_dx)) $((510 + switch_dy))
    drag_panel "$id" 68 538 -100 70
    shot 8-loop-low-pass
    apply_loop
    shot 9-loop-low-pass-applied

    import_three_files

    # The sample "Kick".
    click_pad "$id" 4 0
    shot 13-sample

    # "Stop on Note Off", below "Enable Velocity" at (110, 410).
    click_panel "$id" 150 "$off_y"

    # The choke field (110, 377, 150 wide): "5,600" typed, then Tab (focus leaves: parsed).
    click_panel "$id" 185 388
    key ctrl+a
    type_text "5,600"
    key Tab
    shot 14-sample-set

    # The toolbar's "Save" (x 28) writes the opened project.
    click_save "$id" 50 40 "$project/grid.vlm" "the toolbar's Save did not write the project ($theme)"

    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close ($theme)"
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not exit within 60 s of closing its window ($theme)"
    [ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status ($theme)"

    local vlm="$project/grid.vlm" name colour group obpm ratio lpf off choke box expected type path
    local type11 path11 type15 path15 type16 path16
    read_project "$probe" "$vlm" name=box:6:name colour=box:6:color group=box:6:group obpm=box:6:obpm \
        ratio=box:6:tempoRatio lpf=box:6:lpf off=box:5:off choke=box:5:choke \
        type11=box:11:type path11=box:11:filePath type15=box:15:type path15=box:15:filePath \
        type16=box:16:type path16=box:16:filePath
    choke=$(echo "$choke" | tr -d ' \n')
    echo "loop: name '$name' colour $colour group $group obpm $obpm tempoRatio $ratio lpf $lpf; sample: off $off choke $choke ($theme)"
    [ "$name" = "Smoke loop" ] || fail "the loop's name is '$name' ($theme)"
    [ "$colour" = "$colour_value" ] || fail "the loop's colour is '$colour', not $colour_value ($theme)"
    [ "$group" = 3 ] || fail "the loop's group is '$group', not 3 ($theme)"
    [ "${obpm%.0}" = 120 ] || fail "the loop's obpm is '$obpm', not 120 ($theme)"
    [ -n "$ratio" ] && [ "$ratio" != "null" ] || fail "the loop has no tempoRatio ($theme)"
    [ "$off" = true ] || [ "$off" = 1 ] || fail "the sample's off is '$off' ($theme)"
    [ "$choke" = "[5]" ] || fail "the sample's choke is '$choke', not [5] ($theme)"
    [ "$lpf" = 2000 ] || fail "the loop's lpf is '$lpf', not 2000 ($theme)"

    for box in 11:"Bass 120bpm.wav" 15:"Drums 120bpm.wav" 16:"Groove 120bpm.wav"; do
        expected=${box#*:}
        box=${box%%:*}
        type=type$box path=path$box
        type=${!type} path=${!path}
        echo "imported: box $box type $type file '$path' ($theme)"
        [ "$type" = 6 ] || fail "box $box is of type '$type', not a loop ($theme)"
        [ "${path##*/}" = "$expected" ] || fail "box $box holds '$path', not $expected ($theme)"
    done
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
