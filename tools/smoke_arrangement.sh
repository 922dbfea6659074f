#!/usr/bin/env bash
# End-to-end run of the arrangement window on the generated grid project (24 bars), once per theme,
# under Xvfb with a dummy JACK server. With xdotool it opens the arrangement, drops the "Block A"
# pad (group 4) on group 4 at bar 5, drags the Drums run two bars down, sets the start and end
# markers on the ruler, Control-clicks the Drums and Bass runs, copies them and pastes them at
# group 6, bar 1, types the length 20 and confirms, opens the clip panel of a sample with the
# right button and turns its velocity knob, and saves with the toolbar. Between these it plays with
# the arrangement's Play and checks that playback runs: the position read-out moves and the loops
# sound on the JACK ports; while it plays it solos group 1 and types 125 into the tempo bar, which
# must keep playing at 120 and show 120, then 125 after Stop, when the read-out is back at the start
# marker. After the save it plays again and stops with the main toolbar's stop, then runs the
# session's transport with the arrangement closed and opens it again: each time the read-out shows
# the start marker. Then the Keys loop it plays is cleared in the box editor: once the editor is
# closed, the arrangement draws that run anew ("Box empty"). The project probe then reads the saved
# rows, markers, toggles and tempo. Last, in a new project (File > New Project) 999 is typed over
# its 16 empty bars with Return, and one Control+Z with the keyboard still in the length field gives
# 16 bars back, in the arrangement (its scrollbar) and in the field; then the length 20 is typed key
# by key: the field shows 20; then 999 and Return, and one Undo with the focus elsewhere brings 20
# back. Screenshots go to the output
# folder (arrangement-<theme>-arrangement.png, -edited, -length-asked, -clip-panel, -playing,
# -tempo-typed-playing, -tempo-stopped, -toolbar-stopped, -session-playing, -session-stopped,
# -box-cleared, -length-999-in-field, -length-999-undone-in-field, -new-project-length, -length-999,
# -length-999-undone; the saved rows in arrangement-<theme>-timeline.json).
#
#   tools/smoke_arrangement.sh <app> <velmor_xwindow> <velmor_grid_project> <velmor_project_probe> <output folder>
#                              <velmor_jackprobe>
set -u

app=$1
xwindow=$2
gridproject=$3
probe=$4
out=$5
jackprobe=$6
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

# Clicks land on editor points (click_at and click_only add left and the editor's top in the window).
left=0

# The editor is 1077 wide while the arrangement shows; the window sits at (602, 20) in it, its grid
# at (2, 90) in the window, a cell of column c (0 the ruler, 1-8 groups, 9-12 sample tracks) and
# visible row r at (8 + 33c, 1 + 33r) in the grid.
cell_x() { echo $((602 + 2 + 8 + 33 * $1 + 15)); }
cell_y() { echo $((20 + 90 + 1 + 33 * $1 + 15)); }

# The arrangement's transport sits at (w/2 - 85, 630) of the window: its 12 x 12 Play button at
# (10, 9), Stop at (32, 9) and the position read-out at (50, 4, 90, 20).
transport_x=$((602 + 466 / 2 - 85))
transport_y=$((20 + 630))
# The tempo bar at (352, 25) of the editor: its field at (32, 1); the bar's own left edge, left of
# the tap button, takes the focus from the field.
tempo_field_x=$((352 + 32 + 18))
tempo_y=$((25 + 12))
tempo_bar_edge_x=$((352 + 4))

# Fails unless every named JACK port peaks above 0.01 over two seconds.
expect_sound() {
    local what=$1 levels port peak wrong=""
    shift
    levels=$("$jackprobe" levels 2 "$@") || fail "could not measure the levels of $* ($what)"
    while read -r port peak; do
        echo "$what: $port peak $peak"
        awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || wrong="$wrong $port is silent;"
    done <<<"$levels"
    [ -z "$wrong" ] || fail "$what:$wrong"
}

run_theme() {
    local theme=$1 key id top h project
    key=$(echo "$theme" | tr 'A-Z' 'a-z')
    project="$work/$key"
    "$gridproject" "$project" >/dev/null || fail "could not write the project"
    start_app_in_theme "$theme" "$project/grid.vlm" "app-$key.log"

    # The editor's top in the window, and the rectangles of the window watched: the position
    # read-out, the tempo field's digits (under the bar's change notice when it blinks), the
    # length field's digits (the field lies at (28, 1) of the length editor at (210, 5) of the
    # window, 35 wide; its edges, shaded by what lies beside them, are left out), the grid's
    # scrollbar (at (445, 1) of the grid, 8 x 525), whose thumb shows how many bars there are, and
    # the toolbar's undo and redo icons (buttons at (148, 8) and (176, 8) of the window), as
    # "x y w h".
    local readout tempo_field length_field scroll_bar undo_icon redo_icon rect
    editor_top() {
        h=$(xwininfo -display "$display" -id "$id" | awk '/^  Height:/ { print $2 }')
        top=$((h - 687))
        readout="$((transport_x + 50)) $((top + transport_y + 4)) 90 20"
        tempo_field="$((352 + 32)) $((top + 29)) 35 22"
        length_field="$((602 + 210 + 28 + 2)) $((top + 20 + 5 + 1)) 30 21"
        scroll_bar="$((602 + 2 + 445)) $((top + 20 + 90 + 1)) 8 525"
        undo_icon="$((602 + 148 + 2)) $((top + 20 + 8 + 2)) 22 20"
        redo_icon="$((602 + 176 + 2)) $((top + 20 + 8 + 2)) 22 20"
    }
    at() { DISPLAY="$display" xdotool mousemove --window "$id" "$1" $((top + $2)); }
    cell() { at "$(cell_x "$1")" "$(cell_y "$2")"; }
    # Clicks on a cell, waiting until the window shows the result.
    click_cell() { click_at "$id" "$(cell_x "$1")" "$(cell_y "$2")"; }
    # Waits for the pixels of the rectangle $1 (readout, tempo_field or length_field) to be (equal) or not to be
    # (differ) the checksum $3; fails with $4. The read-out moves on while playing: it is not waited
    # on to hold still.
    wait_area() {
        read -r -a rect <<<"${!1}"
        if [ "$2" = equal ]; then
            wait_same "$id" "${rect[@]}" "$3" "$4 ($theme)"
        elif [ "$1" = readout ]; then
            wait_changed "$id" "${rect[@]}" "$3" "$4 ($theme)" 0
        else
            wait_changed "$id" "${rect[@]}" "$3" "$4 ($theme)"
        fi
    }
    # The checksum of the rectangle $1 (readout, tempo_field or length_field).
    area() {
        region "$id" ${!1}
    }
    # Types a tempo into the tempo bar with Return, then takes the focus from the field (the keys
    # go to the field in order, after the click that gave it the focus).
    type_tempo() {
        click_only "$id" "$tempo_field_x" "$tempo_y"
        DISPLAY="$display" xdotool key ctrl+a BackSpace
        DISPLAY="$display" xdotool type "$1"
        DISPLAY="$display" xdotool key Return
        click_only "$id" "$tempo_bar_edge_x" "$tempo_y"
    }
    # A picture of the window once it holds still.
    shot() {
        wait_still "$id" 0 0 0 0
        xw screenshot "$id" "$out/arrangement-$key-$1.png" || fail "screenshot $1 failed ($theme)"
        echo "screenshot: $out/arrangement-$key-$1.png"
    }
    # Press, move in small steps, release once the app has handled the moves (a drag ends when
    # the app finds the button up): the grid tells clicks from drags by distance.
    drag() {
        at "$1" "$2"
        DISPLAY="$display" xdotool mousedown "${5:-1}"
        wait_app "$id"
        local i
        for i in 1 2 3 4 5 6; do
            at $(($1 + ($3 - $1) * i / 6)) $(($2 + ($4 - $2) * i / 6))
        done
        wait_app "$id"
        DISPLAY="$display" xdotool mouseup "${5:-1}"
    }

    editor_top

    # The tempo field as it shows 120 and 125 with the transport stopped, to compare with later.
    # A settled field holds still for a second, longer than a caret's blink.
    local field_120 field_125
    field_120=$(area tempo_field)
    type_tempo 125
    read -r -a rect <<<"$tempo_field"
    field_125=$(xw wait-region "$id" "${rect[@]}" differ "$field_120" "$step_guard" 1000) ||
        fail "the tempo field does not settle on a typed 125 ($theme)"
    type_tempo 120
    wait_area tempo_field equal "$field_120" "the tempo field does not show 120 again"

    # "Switch to arrangement mode": x 144 of the left toolbar at (10, 28).
    click_at "$id" 166 40
    editor_top
    shot arrangement

    # Edit mode is on from the start; off and on again.
    click_at "$id" 614 32
    click_at "$id" 614 32

    # "Block A" (pad row 5, column 0) dropped on group 4 at bar 5.
    drag 48 $((164 + 63 * 5)) "$(cell_x 4)" "$(cell_y 4)"
    wait_still "$id" 0 0 0 0

    # The Drums run (group 1, bars 1-16) grabbed at bar 6 and moved two bars down.
    drag "$(cell_x 1)" "$(cell_y 5)" "$(cell_x 1)" "$(cell_y 7)"
    wait_still "$id" 0 0 0 0

    # Markers: the ruler's left strip, upper half of bar 3 (start) and lower half of bar 13 (end).
    click_at "$id" 616 $(($(cell_y 2) - 8))
    click_at "$id" 616 $(($(cell_y 12) + 8))
    shot edited

    # Drums and Bass with Control, copied, pasted at group 6, bar 1.
    DISPLAY="$display" xdotool keydown ctrl
    click_cell 1 10
    click_cell 2 10
    DISPLAY="$display" xdotool keyup ctrl key ctrl+c
    click_cell 6 0
    local pasted
    pasted=$(region "$id" 0 0 0 0)
    DISPLAY="$display" xdotool key ctrl+v
    wait_changed "$id" 0 0 0 0 "$pasted" "Ctrl+V pasted nothing ($theme)"

    # The length field at (210 + 28, 5 + 1) of the window: 20 bars (a triple click selects it),
    # then the confirmation's Apply (the left button, 90 x 25 at (w/2 - 95, 115) of the 297 x 153
    # box centred on the editor).
    at $((602 + 238 + 17)) $((20 + 16))
    DISPLAY="$display" xdotool click --repeat 3 1 key ctrl+a type 20
    click_at "$id" $((602 + 298 + 20)) $((20 + 4 + 12))
    shot length-asked
    click_at "$id" $(((1077 - 297) / 2 + 297 / 2 - 95 + 45)) $(((687 - 153) / 2 + 115 + 12))

    # The "Hit" sample at bar 5 of sample track 1, right-clicked: the clip panel opens 450 px right
    # of the pointer's place in the window. Its velocity knob is dragged up.
    pixels=$(xw click-wait "$id" "$(cell_x 9)" $((top + $(cell_y 4))) "$still_ms" "$step_guard" 3) ||
        fail "the right click on the Hit sample opened nothing ($theme)"
    local px=$(($(cell_x 9) - 602 + 450)) py=$(($(cell_y 4) - 20))
    drag $((px + 32)) $((py + 28)) $((px + 32)) $((py - 12))
    shot clip-panel
    click_at "$id" 1000 60

    # The length field showing the 20 applied, with the focus elsewhere.
    local length_20
    length_20=$(area length_field)

    # Play from the start marker (bar 3; the end marker stops it 22 s later at bar 13): the
    # read-out moves and the loops, all on output pair 1, sound.
    local still before_play
    still=$(area readout)
    before_play=$still
    click_only "$id" $((transport_x + 16)) $((transport_y + 15))
    wait_area readout differ "$still" "the arrangement's Play started no playback: the read-out stands"
    expect_sound "playing" Velmor:out_1 Velmor:out_2

    # Group 1 soloed: its button lights up.
    local solo_x=$((602 + 42 + 2 + 6)) solo_y=$((20 + 77 + 6)) solo
    solo=$(region "$id" $((solo_x - 8)) $((top + solo_y - 8)) 16 16)
    click_only "$id" "$solo_x" "$solo_y"
    wait_changed "$id" $((solo_x - 8)) $((top + solo_y - 8)) 16 16 "$solo" "the solo button of group 1 did not light up ($theme)"
    xw screenshot "$id" "$out/arrangement-$key-playing.png" || fail "screenshot playing failed ($theme)"

    # A tempo typed while the arrangement plays is the project tempo at once; the loops play on
    # at their 120, which the field shows while they play.
    type_tempo 125
    wait_area tempo_field equal "$field_120" "while the arrangement plays, the tempo field does not show the 120 playing"
    expect_sound "tempo typed" Velmor:out_1 Velmor:out_2
    still=$(area readout)
    wait_area readout differ "$still" "playback stopped after a tempo was typed"
    xw screenshot "$id" "$out/arrangement-$key-tempo-typed-playing.png" || fail "screenshot tempo-typed-playing failed ($theme)"

    # Stop: the field shows the 125 typed.
    click_only "$id" $((transport_x + 38)) $((transport_y + 15))
    wait_area tempo_field equal "$field_125" "after Stop the tempo field does not show the 125 typed"
    # The read-out is back at the start marker, where the next Play starts.
    wait_area readout equal "$before_play" "after Stop the read-out does not show the start marker"
    shot tempo-stopped

    # Save: x 28 of the left toolbar.
    click_save "$id" 50 40 "$project/grid.vlm" "the toolbar's Save did not write the project ($theme)"

    # --- Other stops. Played again and stopped with the main toolbar's stop (at (10, 9) of the
    # transport bar at (220, 25), where its play button shows while stopped): the read-out is back
    # at the start marker too.
    click_only "$id" $((transport_x + 16)) $((transport_y + 15))
    wait_area readout differ "$before_play" "the arrangement's Play started no playback the second time"
    click_only "$id" 238 42
    wait_area readout equal "$before_play" "after the main toolbar's stop the read-out does not show the start marker"
    shot toolbar-stopped

    # The arrangement closed, the session's transport started with the main toolbar's play (its
    # ring turns) and stopped, the arrangement opened again: the read-out shows the start marker,
    # where the arrangement's next Play starts, not where the session's clock stopped.
    click_at "$id" 166 40
    editor_top
    # Running, the bar shows its stop button and ring, and the left toolbar's arrangement button
    # (at x 144 of the toolbar at (10, 28)) is disabled until the transport stops again (looked at
    # with the pointer away, so that a hover is not taken for them).
    local ring toggle
    at 300 665
    wait_still "$id" 220 $((top + 25)) 32 30
    ring=$pixels
    toggle=$(region "$id" 154 $((top + 28)) 24 24)
    click_only "$id" 238 42
    at 300 665
    wait_changed "$id" 220 $((top + 25)) 32 30 "$ring" "the main toolbar's play started no session playback ($theme)" 0
    xw screenshot "$id" "$out/arrangement-$key-session-playing.png" || fail "screenshot session-playing failed ($theme)"
    click_only "$id" 238 42
    at 300 665
    wait_same "$id" 154 $((top + 28)) 24 24 "$toggle" "the arrangement button was not enabled again after the main toolbar's stop ($theme)"
    click_at "$id" 166 40
    editor_top
    wait_area readout equal "$before_play" "after the session's transport stopped, the arrangement's read-out does not show the start marker"
    shot session-stopped

    # --- The Keys loop (pad row 4, column 2; group 3, bars 9-16) cleared in the box editor (the
    # toolbar's "Edit box" at x 88 of the left toolbar) with its Clear button (the last of the
    # panel's top row, at (w - 28, 0) of the panel at (604, 30), 464 wide) and the question's OK;
    # the editor closed again: the arrangement shows the run anew, "Box empty" in place of Keys,
    # in group 3's column (the run's colour is that of a silenced track while group 1 is soloed).
    local keys_column=($(($(cell_x 3) - 15)) $((top + $(cell_y 0) - 15)) 30 $((33 * 16 - 3))) keys_run
    keys_run=$(region "$id" "${keys_column[@]}")
    click_at "$id" 110 40
    click_pad "$id" 2 4
    click_panel "$id" $((464 - 28 + 12)) 12
    click_at "$id" $(((1077 - 297) / 2 + 297 / 2 - 95 + 45)) $(((687 - 153) / 2 + 115 + 12))
    click_at "$id" 110 40
    wait_changed "$id" "${keys_column[@]}" "$keys_run" \
        "the arrangement still draws the Keys run as it was after its box was cleared ($theme)"
    shot box-cleared

    # --- A new project (File > New Project, confirmed with Return), with its 16 empty bars and
    # nothing to undo: the scrollbar and the undo and redo icons as they are then, and the length
    # field as it shows 16 with the keyboard in it and the caret at its end (clicked, End; a
    # focused field draws its own frame, and its caret blinks at a steady pace, so it comes back
    # to these pixels), all looked at with the pointer away.
    click_at "$id" 21 13
    click_at "$id" 55 33
    DISPLAY="$display" xdotool key Return
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" "New Project" 30 >/dev/null || fail "no new project ($theme)"
    wait_idle "$id"
    click_at "$id" 166 40
    editor_top
    at 1000 60
    wait_still "$id" 0 0 0 0
    local length_16 bars_16 undo_none redo_none
    bars_16=$(area scroll_bar)
    undo_none=$(area undo_icon)
    redo_none=$(area redo_icon)
    click_only "$id" $((602 + 238 + 17)) $((20 + 16))
    DISPLAY="$display" xdotool key End
    at 1000 60
    read -r -a rect <<<"$length_field"
    wait_still "$id" "${rect[@]}"
    length_16=$pixels

    # 999 typed key by key and Return: 999 bars (the scrollbar's thumb shrinks) and an undo point.
    # Then one Control+Z with the keyboard still in the field is the arrangement's Undo, not the
    # field's own: 16 bars again, in the arrangement (its scrollbar as it was, the redo icon on)
    # and in the field.
    at $((602 + 238 + 17)) $((20 + 16))
    DISPLAY="$display" xdotool click --repeat 3 1 key ctrl+a type --delay 300 999
    DISPLAY="$display" xdotool key Return
    at 1000 60
    wait_area scroll_bar differ "$bars_16" "999 typed key by key and Return, the arrangement still has 16 bars"
    wait_area length_field differ "$length_16" "999 typed key by key and Return, the length field still shows 16"
    wait_area undo_icon differ "$undo_none" "999 typed key by key and Return left nothing to undo"
    shot length-999-in-field
    DISPLAY="$display" xdotool key ctrl+z
    wait_area scroll_bar equal "$bars_16" "one Control+Z in the length field after 999 and Return did not give the arrangement its 16 bars back"
    wait_area redo_icon differ "$redo_none" "one Control+Z in the length field after 999 and Return left nothing to redo"
    wait_area length_field equal "$length_16" "one Control+Z in the length field after 999 and Return, the field does not show 16"
    shot length-999-undone-in-field

    # The 16 bars then take a length of 20 typed key by key (the pause between keys is the
    # check's), then the focus leaves the field.
    at $((602 + 238 + 17)) $((20 + 16))
    DISPLAY="$display" xdotool click --repeat 3 1 key ctrl+a type --delay 300 20
    click_at "$id" 1000 60
    wait_area length_field equal "$length_20" "typed key by key in a new project, the length field does not show 20"
    shot new-project-length

    # 999 typed key by key and Return leave one undo point: the arrangement's Undo (Control+Z once
    # the focus left the field) gives back the 20 before it, not a 99 applied on the way.
    at $((602 + 238 + 17)) $((20 + 16))
    DISPLAY="$display" xdotool click --repeat 3 1 key ctrl+a type --delay 300 999
    DISPLAY="$display" xdotool key Return
    wait_area length_field differ "$length_20" "999 typed key by key and Return, the length field still shows 20"
    shot length-999
    click_only "$id" 1000 60
    wait_app "$id"
    DISPLAY="$display" xdotool key ctrl+z
    wait_area length_field equal "$length_20" "after 999 typed and one Undo the length field does not show 20"
    shot length-999-undone

    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null

    local rows start end solo bpm
    read_project "$probe" "$project/grid.vlm" rows=model:timeline start=timelineStart end=timelineEnd solo=soloGroup1 bpm=bpm
    echo "$rows" >"$out/arrangement-$key-timeline.json"
    echo "$theme: rows $(echo "$rows" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'), start $start, end $end, soloGroup1 $solo, bpm $bpm"
    echo "$rows" | python3 -c '
import json, sys
rows = json.load(sys.stdin)
def l(r, g):
    cells = rows[r].get("l", [])
    return cells[g] if g < len(cells) else 0
def s(r, t):
    cells = rows[r].get("s", [])
    return cells[t] if t < len(cells) else {}
checks = [
    ("20 rows", len(rows) == 20),
    ("Block A at group 4, bar 5", l(4, 3) > 0),
    ("Drums moved to bar 3", l(2, 0) > 0 and l(0, 0) <= 0),
    ("Drums pasted at group 6, bar 1", l(0, 5) > 0),
    ("Bass pasted at group 7, bar 3", l(2, 6) > 0),
    ("the clip at bar 5 has a velocity", "v" in s(4, 0)),
]
bad = [name for name, ok in checks if not ok]
print("\n".join("  " + ("ok   " if ok else "FAIL ") + name for name, ok in checks))
sys.exit(1 if bad else 0)
' || fail "the saved arrangement is not as edited ($theme)"
    [ "$start" = 2 ] || fail "timelineStart is $start, not 2 ($theme)"
    [ "$end" = 13 ] || fail "timelineEnd is $end, not 13 ($theme)"
    [ "$solo" = true ] || [ "$solo" = 1 ] || fail "soloGroup1 is $solo ($theme)"
    [ "$bpm" = 125 ] || fail "the project tempo saved is $bpm, not the 125 typed while the arrangement played ($theme)"
}

run_theme Dark
run_theme Light

echo "arrangement smoke run passed"
