#!/usr/bin/env bash
# End-to-end test of the media explorer, once with the dark and once with the light theme: a home
# whose Music folder holds loops and one-shots made by sox, and a settings file without the media
# folders key. With xdotool it opens the explorer, selects "Music", types "kick" into the search
# field, starts a preview and drags the file onto the first pad; then it quits. The settings file
# must name the Music folder, the media database must hold a record per file, and the project saved
# with the toolbar's Save must hold the new sample box. Screenshots: explorer-dark.png,
# explorer-light.png and the same after the drop.
#
#   tools/smoke_media_explorer.sh <app> <velmor_xwindow> <velmor_project_probe> <output folder>
set -u

app=$1
xwindow=$2
probe=$3
out=$4
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

make_music() {
    local music="$home/Music"
    mkdir -p "$music/Drums"
    sox -n -r 44100 -c 2 "$music/Kick 808 Hard.wav" synth 0.4 sine 55 fade q 0 0.4 0.35 || fail "sox"
    sox -n -r 44100 -c 2 "$music/Drums/Kick Punchy.wav" synth 0.3 sine 70 fade q 0 0.3 0.28 || fail "sox"
    sox -n -r 44100 -c 2 "$music/Snare Tight.wav" synth 0.25 noise fade q 0 0.25 0.2 || fail "sox"
    sox -n -r 44100 -c 2 "$music/Drum Loop 120bpm.wav" synth 4 sine 110 tremolo 4 90 || fail "sox"
    sox -n -r 44100 -c 2 "$music/Bass Loop 100bpm.wav" synth 4.8 sawtooth 55 tremolo 1.6667 60 || fail "sox"
}

run_theme() {
    local theme=$1 shot=$2
    make_home
    make_music
    mkdir -p "$home/.config/Velmor"
    printf 'theme=%s\r\n' "$theme" >"$home/.config/Velmor/config.ini"
    start_app "$app" "app-explorer-$theme.log"

    local id database="$home/.config/Velmor/mediadb.bin"
    id=$(xw wait-mapped "New Project" "$load_guard") || fail "the Velmor window was not shown ($theme)"
    wait_idle "$id"

    # The toolbar's media explorer button (toolbar at (10, 28), the button at its x 56).
    editor_offsets "$id" 603
    click_at "$id" 78 40
    editor_offsets "$id" 1077

    # The explorer sits at (604, 20); its folder tree's first row is "Music", the only default
    # folder that exists. Selecting it scans the folder and analyses its five files: the run's
    # results are stored in the media database file once it ends.
    click_at "$id" 650 100
    wait_file "$database" "" "the analysis of the Music folder stored nothing ($theme)"
    # The search field: the filter bar is at the explorer's y 245, the field at its x 157. The
    # file list below it (from the explorer's y 273) shows the two kicks once the filter applies.
    local list
    click_at "$id" 811 277
    list=$(region "$id" $((left + 620)) $((top + 295)) 440 300)
    DISPLAY="$display" xdotool type --delay 80 "kick"
    wait_changed "$id" $((left + 620)) $((top + 295)) 440 300 "$list" "typing kick did not filter the files ($theme)"
    # The preview button of the first row.
    click_at "$id" 625 308
    xw screenshot root "$out/$shot" || fail "screenshot failed ($theme)"
    echo "screenshot: $out/$shot"

    # Drag the first row onto the first pad of the grid (pad 0's centre at (48, 164)): the pad
    # shows the file, loaded once the window is idle again.
    local pad
    pad=$(region "$id" $((left + 20)) $((top + 136)) 56 56)
    DISPLAY="$display" xdotool mousemove --window "$id" $((left + 760)) $((top + 308)) mousedown 1
    wait_app "$id"
    for step in 1 2 3 4 5 6 7 8 9 10; do
        DISPLAY="$display" xdotool mousemove --window "$id" $((left + 760 - step * 71)) $((top + 308 - step * 14))
    done
    # Released once the app has handled the moves: the drag ends when it finds the button up.
    wait_app "$id"
    DISPLAY="$display" xdotool mouseup 1
    wait_changed "$id" $((left + 20)) $((top + 136)) 56 56 "$pad" "the dropped file did not show on the first pad ($theme)"
    wait_idle "$id"
    xw screenshot root "$out/${shot%.png}-dropped.png" || fail "screenshot failed ($theme)"
    echo "screenshot: $out/${shot%.png}-dropped.png"

    # The toolbar's Save (at its x 28) asks for a file name for the new project.
    local dialog
    click_only "$id" 50 40
    dialog=$(xw wait-mapped "Save project as" "$step_guard") || fail "no save dialog ($theme)"
    wait_still "$dialog" 0 0 0 0
    # JUCE's own chooser: the file name field at (92, 437) of the dialog, "Save" at (547, 476).
    click_window "$dialog" 92 437
    DISPLAY="$display" xdotool key ctrl+a
    DISPLAY="$display" xdotool type --delay 40 "$work/explorer-$theme.vlm"
    wait_still "$dialog" 0 0 0 0
    xw screenshot root "$out/${shot%.png}-save.png" || fail "screenshot failed ($theme)"
    DISPLAY="$display" xdotool mousemove --window "$dialog" 547 476 click 1
    wait_file "$work/explorer-$theme.vlm" "" "the project was not saved ($theme)"
    xw wait-unmapped "Save project as" "$step_guard" || fail "the save dialog did not close ($theme)"

    # Saving names the window after the file: it is found by the app's process.
    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close ($theme)"
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not exit within 60 s of closing its window ($theme)"
    [ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status ($theme)"

    grep -q "^mediaExplorerFolders=$home/Music" "$home/.config/Velmor/config.ini" \
        || fail "config.ini does not name the Music folder ($theme): $(cat "$home/.config/Velmor/config.ini")"

    local records
    records=$("$probe" mediadb "$home/.config/Velmor/mediadb.bin" count)
    [ "$records" = 5 ] || fail "the media database holds $records records, not 5 ($theme)"

    local type path
    type=$("$probe" vlm "$work/explorer-$theme.vlm" box:1:type)
    path=$("$probe" vlm "$work/explorer-$theme.vlm" box:1:filePath)
    [ "$type" = 5 ] || fail "box 1 of the saved project is of type '$type', not a sample box ($theme)"
    case "$path" in
        *"Kick 808 Hard.wav"*) ;;
        *) fail "box 1 of the saved project plays '$path', not the dropped kick ($theme)" ;;
    esac
}

run_theme Dark explorer-dark.png
run_theme Light explorer-light.png

echo "media explorer smoke test passed"
