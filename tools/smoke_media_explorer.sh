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

    DISPLAY="$display" "$xwindow" wait-mapped "New Project" 90 >/dev/null || fail "the Velmor window was not shown ($theme)"
    local id
    id=$(DISPLAY="$display" xdotool search --name '^New Project$' | head -n 1)
    [ -n "$id" ] || fail "no window id for Velmor ($theme)"
    sleep 1

    # The toolbar's media explorer button (toolbar at (10, 28), the button at its x 56).
    editor_offsets "$id" 603
    click_at "$id" 78 40 1.5
    editor_offsets "$id" 1077

    # The explorer sits at (604, 20); its folder tree's first row is "Music", the only default
    # folder that exists. Selecting it scans the folder and analyses its five files.
    click_at "$id" 650 100 3
    # The search field: the filter bar is at the explorer's y 245, the field at its x 157.
    click_at "$id" 811 277
    DISPLAY="$display" xdotool type --delay 80 "kick"
    sleep 1
    # The preview button of the first row (the file list starts at the explorer's y 273).
    click_at "$id" 625 308 1
    import -display "$display" -window root "$out/$shot" || fail "screenshot failed ($theme)"
    echo "screenshot: $out/$shot"

    # Drag the first row onto the first pad of the grid (pad 0's centre at (48, 164)).
    DISPLAY="$display" xdotool mousemove --window "$id" $((left + 760)) $((top + 308)) mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        DISPLAY="$display" xdotool mousemove --window "$id" $((left + 760 - step * 71)) $((top + 308 - step * 14))
        sleep 0.05
    done
    DISPLAY="$display" xdotool mouseup 1
    sleep 6
    import -display "$display" -window root "$out/${shot%.png}-dropped.png" || fail "screenshot failed ($theme)"
    echo "screenshot: $out/${shot%.png}-dropped.png"

    # The toolbar's Save (at its x 28) asks for a file name for the new project.
    click_at "$id" 50 40 2
    local dialog
    dialog=$(DISPLAY="$display" xdotool search --name '^Save project as$' | head -n 1)
    [ -n "$dialog" ] || fail "no save dialog ($theme)"
    # JUCE's own chooser: the file name field at (92, 437) of the dialog, "Save" at (547, 476).
    DISPLAY="$display" xdotool mousemove --window "$dialog" 92 437 click 1
    sleep 0.3
    DISPLAY="$display" xdotool key ctrl+a
    DISPLAY="$display" xdotool type --delay 40 "$work/explorer-$theme.vlm"
    sleep 0.3
    import -display "$display" -window root "$out/${shot%.png}-save.png" || fail "screenshot failed ($theme)"
    DISPLAY="$display" xdotool mousemove --window "$dialog" 547 476 click 1
    for _ in $(seq 1 100); do
        [ -f "$work/explorer-$theme.vlm" ] && break
        sleep 0.1
    done
    [ -f "$work/explorer-$theme.vlm" ] || fail "the project was not saved ($theme)"
    sleep 1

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
