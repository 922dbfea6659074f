#!/usr/bin/env bash
# End-to-end test of the page editor, once with the dark and once with the light theme, on the
# generated grid project (velmor_grid_project) and its block of two loops and a sample (pads 40 to
# 42, row 5). With xdotool it opens the page editor from the toolbar, selects the block with a
# right-button drag, opens "Edit Box Content", presses the page editor's keys behind it (Delete,
# Ctrl+X, Ctrl+V) and chooses a colour, group 3 and the key "-", then Apply; opens "Convert Loop
# Tempo", presses Ctrl+Z behind it, types 150 and converts; then Undo, Redo, and saves
# with the toolbar. The saved project must hold the three boxes (two loops and the sample: the keys
# behind the dialogs changed nothing), the colour in all three, group 3 in both loops, no "key",
# and tempo 150 in both loops. Screenshots of each step: page-<theme>-<step>.png.
#
#   tools/smoke_page_editor.sh <app> <velmor_xwindow> <velmor_grid_project> <velmor_project_probe> <output folder>
set -u

app=$1
xwindow=$2
gridproject=$3
probe=$4
out=$5
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

# Editor point of pad (column, row): pad 0's centre at (48, 164), 63 pixels apart.
pad_x() { echo $((48 + 63 * $1)); }
pad_y() { echo $((164 + 63 * $1)); }

move_to() {
    DISPLAY="$display" xdotool mousemove --window "$id" $((left + $1)) $((top + $2))
}

# A picture of the screen once the window holds still.
shot() {
    wait_still "$id" 0 0 0 0
    screenshot "page-$theme-$1.png"
}

# The page editor sits at (604, 60); its toolbar buttons are b = 68 pixels square. Centres:
page_button() {
    case $1 in
        edit) click_at "$id" 668 134 ;;
        tempo) click_at "$id" 824 260 ;;
        undo) click_at "$id" 746 386 ;;
        redo) click_at "$id" 824 386 ;;
    esac
}

# The "Edit Box Content" form is 580 x 368, centred on the editor at (248, 159).
edit_form() {
    click_at "$id" $((248 + $1)) $((159 + $2))
}

run_theme() {
    theme=$1
    make_home
    mkdir -p "$home/.config/Velmor"
    printf 'theme=%s\r\n' "$theme" >"$home/.config/Velmor/config.ini"

    local project="$work/$theme"
    mkdir -p "$project"
    "$gridproject" "$project" >/dev/null || fail "could not write the grid project"
    start_app "$app" "app-page-$theme.log" "$project/grid.vlm"

    DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90 >/dev/null || fail "the Velmor window was not shown ($theme)"
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" grid 60 >/dev/null || fail "the grid project was not opened ($theme)"
    id=$(DISPLAY="$display" xdotool search --name '^grid$' | head -n 1)
    [ -n "$id" ] || fail "no window id for Velmor ($theme)"
    wait_idle "$id"

    # The toolbar's "Edit page" (toolbar at (10, 28), the button at its x 116).
    editor_offsets "$id" 603
    click_at "$id" 138 40
    editor_offsets "$id" 1077
    shot 1-opened

    # A right-button drag over the block: pads (0, 5) to (2, 5), released once the app has
    # handled the moves.
    move_to "$(pad_x 0)" "$(pad_y 5)"
    DISPLAY="$display" xdotool mousedown 3
    wait_app "$id"
    move_to "$(pad_x 1)" "$(pad_y 5)"
    move_to "$(pad_x 2)" "$(pad_y 5)"
    wait_app "$id"
    DISPLAY="$display" xdotool mouseup 3
    shot 2-selected

    page_button edit
    shot 3-edit-form

    # The page editor's keys, pressed while the dialog shows, go to the dialog: nothing behind it
    # is deleted, cut or pasted.
    DISPLAY="$display" xdotool windowfocus --sync "$id" key Delete key ctrl+x key ctrl+v
    shot 3b-keys-behind-edit-form

    # The colour picker (95, 70, 150 wide): its grid of 4 columns opens below it; the second colour.
    edit_form 170 80
    shot 4-colours
    edit_form "$colour_x" "$colour_y"
    # The group drop-down (125, 210, 80 wide): "3", the third item of its list.
    edit_form 165 220
    shot 5-groups
    edit_form 165 "$group3_y"
    # The key drop-down (295, 126, 70 wide): "-", the first item of its list.
    edit_form 330 136
    edit_form 330 "$keynone_y"
    shot 6-form-filled
    # Apply (476, 338, 90 x 26).
    edit_form 521 351
    shot 7-applied

    page_button tempo
    # Undo pressed behind the dialog leaves the applied form alone.
    DISPLAY="$display" xdotool windowfocus --sync "$id" key ctrl+z
    # "Convert Loop Tempo" is 300 x 140 at (388, 273): the field at (150, 63), Convert at (195, 106).
    click_at "$id" 563 346
    DISPLAY="$display" xdotool key ctrl+a
    DISPLAY="$display" xdotool type --delay 80 "150"
    shot 8-tempo-form
    # The conversion shows its busy wheel over the window until both loops are converted.
    local form
    form=$(region "$id" 0 0 0 0)
    click_only "$id" 628 392
    xw wait-region "$id" 0 0 0 0 differ "$form" "$step_guard" 0 >/dev/null || fail "Convert showed nothing ($theme)"
    screenshot "page-$theme-9-converting.png"
    wait_idle "$id"
    shot 10-converted

    page_button undo
    shot 11-undone
    page_button redo
    shot 12-redone

    # The toolbar's "Save" (x 28) writes the opened project.
    click_save "$id" 50 40 "$project/grid.vlm" "the toolbar's Save did not write the project ($theme)"

    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close ($theme)"
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not exit within 60 s of closing its window ($theme)"
    [ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status ($theme)"

    # Every property the checks read, in one run of the probe: type41, colour41, json41 (the box
    # as JSON), group41, bpm41 and the same for boxes 42 and 43.
    local box colour group bpm type json reads=()
    for box in 41 42 43; do
        reads+=("type$box=box:$box:type" "colour$box=box:$box:color" "json$box=box:$box" "group$box=box:$box:group" "bpm$box=box:$box:bpm")
    done
    read_project "$probe" "$project/grid.vlm" "${reads[@]}"
    for box in 41 42 43; do
        type=type$box colour=colour$box json=json$box
        [ "${!type}" = "$([ "$box" = 43 ] && echo 5 || echo 6)" ] || fail "box $box has type '${!type}' after the keys behind the dialogs ($theme)"
        [ "${!colour}" = "$colour_value" ] || fail "box $box has colour '${!colour}', not $colour_value ($theme)"
        echo "${!json}" | grep -q '"key"' && fail "box $box still has a key ($theme)"
    done
    for box in 41 42; do
        group=group$box bpm=bpm$box
        [ "${!group}" = 3 ] || fail "loop $box has group '${!group}', not 3 ($theme)"
        [ "${!bpm}" = 150 ] || fail "loop $box has tempo '${!bpm}', not 150 ($theme)"
    done
    [ "$group43" != 3 ] || fail "the sample got the loops' group ($theme)"
}

# Where the lists open (form coordinates) and the colour the second swatch stands for.
colour_x=139
colour_y=103
colour_value=2
group3_y=288
keynone_y=161

run_theme Dark
run_theme Light

echo "page editor smoke test passed"
