#!/usr/bin/env bash
# End-to-end test of the main screen: runs the built app under Xvfb with a dummy JACK server, and
# keeps a screenshot of each step:
#   main-dark.png             a first start in the dark theme; the window is exactly 603 x 687
#   main-dark-box-editor.png  "Edit box" clicked: the window turns 1077 wide and stays on the
#                             screen (a second click brings it back to 603); at each width the
#                             window's size hints give that size as its minimum and maximum, and a
#                             window resized from outside (777 x 901) takes its size back
#   drop-unsupported-<theme>.png  a file of another type ("take.voc") dropped from outside on an
#                             empty pad: the "Samples Skipped" report shows
#   drop-mixed-dark.png       "take.voc", an empty "Empty.wav" and "kick.wav" dropped together:
#                             the report shows, and only "kick.wav" is imported (box 2)
#   drop-in-turn-dark.png     "loop_safari.wav" dropped on pad 7, then "kick_tek.aiff" on pad 9
#                             0.4 s later, while the first is analysed: both land, no report
#   audio-settings.png        "Audio Settings" of the Edit menu: all 16 output pairs offered
#   main-light.png            a first start in the light theme, exactly 603 x 687 too
#   open-asks-light.png       the toolbar's "Open project": "Are you sure you want to discard your
#                             changes?"; Cancel keeps the project and shows no chooser
#   open-chooser-light.png    asked again and OK: the file chooser, its names readable
#   playing.png               the grid project (velmor_grid_project) with the loops "Groove",
#                             "Out 2" and "Out 16" clicked: the JACK ports of output pairs 1, 2 and
#                             16 carry sound, pair 3 stays silent
#   tempo-typed-playing.png   125 typed into the tempo field and Return while the loops play:
#                             they play on at 120, which the field shows while they play
#   sounds-off.png            the toolbar's "All sounds off": every output silent for the next
#                             bars
#   tempo-stopped.png         the transport stopped: the tempo field shows the 125 typed, and
#                             Apply offers to convert the loops to it
#   drop-program-box.png      a WAV dropped on the program box (pad 3, which looks empty): the
#                             report says why nothing was imported, naming the file
#   drop-loop-pad.png         a WAV and "take.voc" dropped on the loop "Groove": the report names
#                             both, each with its reason
#   main-openbox.png          under the openbox window manager: it allows neither resize nor
#                             maximise, and a resize request leaves the window at 603 x 687
# The project run ends with SIGTERM, which must end the app with status 0 after it saved its state.
#
#   tools/smoke_main_screen.sh <Velmor app> <velmor_xwindow> <output folder> <velmor_jackprobe>
#                              <velmor_grid_project> <velmor_project_probe>
set -u

app=$1
xwindow=$2
out=$3
jackprobe=$4
gridproject=$5
projectprobe=$6
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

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

# Clicks land on points of the editor (click_at, click_only): without a window manager the
# editor fills the window.
left=0
top=0

# The size hints a window manager reads: minimum and maximum must be the window's size $1 x $2.
check_size_hints() {
    local want="min ${1}x${2} max ${1}x${2}" got
    got=$(DISPLAY="$display" "$xwindow" size-hints-pid "$app_pid")
    [ "$got" = "$want" ] || fail "the window's size hints are '$got', not '$want' ($3)"
}

# Waits up to 10 s for the window $1 to be $2 x $3 again; prints the size it has at the end.
wait_size() {
    local id=$1 w h
    for _ in $(seq 1 100); do
        w=$(window_width "$id")
        h=$(window_height "$id")
        [ "$w" = "$2" ] && [ "$h" = "$3" ] && break
        sleep 0.1
    done
    echo "$w x $h"
}

# The pixels of the area where alerts show, centred over the pad grid, as a checksum.
alert_area() {
    region "$1" 150 262 290 150
}

# Waits for the alert area of window $1 to differ from the checksum $2 and to be painted (it
# holds still); fails with $3.
wait_area_changes() {
    wait_changed "$1" 150 262 290 150 "$2" "$3"
}

window_y() {
    xwininfo -display "$display" -id "$1" | awk '/Absolute upper-left Y:/ { print $4 }'
}

# Drops files from outside at point ($2, $3) of the editor in window $1, as a file manager does.
drop_at() {
    local id=$1 x=$2 y=$3
    shift 3
    DISPLAY="$display" "$xwindow" drop-files $(($(window_x "$id") + x)) $(($(window_y "$id") + y)) "$@"
}

# Drops files from outside on pad 0 and waits for the "Samples Skipped" report; keeps a
# screenshot of it and closes it.
drop_and_expect_report() {
    local id=$1 shot=$2 what=$3 before report
    shift 3
    before=$(alert_area "$id")
    drop_at "$id" 48 164 "$@" || fail "the drop of $what did not finish"
    wait_area_changes "$id" "$before" "no report after dropping $what"
    screenshot "$shot"
    report=$pixels
    # The report's Close button.
    click_only "$id" 293 386
    wait_area_changes "$id" "$report" "the report of $what did not close"
}

# A few files to drop: a WAV, an empty WAV and a file of another type.
drop_files() {
    mkdir -p "$home/drop"
    sox -n -r 44100 -c 1 -b 16 "$home/drop/kick.wav" synth 0.3 sine 60 || fail "could not write kick.wav"
    : >"$home/drop/Empty.wav"
    echo "not audio" >"$home/drop/take.voc"
}

# A fresh home, with a few files for the file chooser to list, as the app's working folder.
fresh_home() {
    local theme=$1
    make_home
    mkdir -p "$home/.config/Velmor" "$home/Songs" "$home/Samples"
    printf 'theme=%s' "$theme" >"$home/.config/Velmor/config.ini"
    : >"$home/Live Set.vlm"
    : >"$home/Demo Song.vlm"
    cd "$home" || fail "no home"
}

# The window of the app just started, once shown; the window must be exactly 603 x 687 from the
# moment it is shown.
first_window() {
    local what=$1 id w h
    DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90 >/dev/null || fail "the Velmor window was not shown ($what)"
    id=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$app_pid" --name '.+' | head -n 1)
    [ -n "$id" ] || fail "no window id for Velmor ($what)"
    w=$(window_width "$id")
    h=$(window_height "$id")
    [ "$w" = 603 ] && [ "$h" = 687 ] || fail "the $what window is $w x $h at start, not 603 x 687"
    # Then waits until it has started (the busy wheel stopped) before the first screenshot.
    wait_idle "$id"
    echo "$id"
}

close_app() {
    local what=$1
    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close ($what)"
    # A loaded machine can take a while to shut the app down.
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not exit within 60 s of closing its window ($what)"
    [ "$exit_status" -eq 0 ] || fail "the app exited with status $exit_status ($what)"
}

# Peak level of each named JACK port over $1 seconds, one "port peak" line each.
levels() {
    local seconds=$1
    shift
    "$jackprobe" levels "$seconds" "$@" || fail "could not measure the levels of $*"
}

run_dark() {
    local id w x before
    fresh_home Dark
    start_app "$app" app-dark.log
    id=$(first_window dark) || exit 1
    screenshot main-dark.png
    check_size_hints 603 687 "at start"

    # "Edit box" sits at x 88 of the toolbar, which sits at (10, 28) in the editor.
    click_only "$id" 110 40
    w=$(wait_width "$id" 1077)
    width_fits "$w" 1077 || fail "after clicking Edit box the window is $w wide, not 1077 and its border"
    # The window was centred at 603 wide; widened where it stood it would run past the right edge.
    x=$(wait_on_screen "$id")
    [ -n "$x" ] && [ "$x" -ge 0 ] && [ $((x + w)) -le 1400 ] || fail "the widened window lies at x $x, $w wide: past the screen's edge"
    wait_still "$id" 0 0 0 0
    screenshot main-dark-box-editor.png
    check_size_hints 1077 687 "with the box editor"

    click_only "$id" 110 40
    w=$(wait_width "$id" 603)
    width_fits "$w" 603 || fail "after the second click the window is $w wide, not 603 and its border"
    check_size_hints 603 687 "with the box editor closed"

    # Without a window manager nothing holds the size: resized from outside, the window takes
    # the editor's size back rather than showing a black band.
    DISPLAY="$display" xdotool windowsize "$id" 777 901
    [ "$(wait_size "$id" 603 687)" = "603 x 687" ] || fail "resized to 777 x 901, the window stays $(wait_size "$id" 603 687)"

    # Dropped files that are not imported are reported; the WAV among them is imported.
    drop_files
    drop_and_expect_report "$id" drop-unsupported-dark.png "a .voc file" "$home/drop/take.voc"
    drop_and_expect_report "$id" drop-mixed-dark.png "a .voc file, an empty WAV and a WAV" \
        "$home/drop/take.voc" "$home/drop/Empty.wav" "$home/drop/kick.wav"

    # A second drop made while the first is still analysed lands too, without a word. The
    # pads are 63 pixels apart: pad 7 is the first row's seventh, pad 9 the second row's first.
    sox -n -r 44100 -c 2 -b 16 "$home/drop/loop_safari.wav" synth 8 pluck 110 pluck 220 tremolo 4 || fail "could not write loop_safari.wav"
    sox -n -r 44100 -c 1 -b 16 "$home/drop/kick_tek.aiff" synth 0.3 sine 55 || fail "could not write kick_tek.aiff"
    before=$(alert_area "$id")
    drop_at "$id" $((48 + 6 * 63)) 164 "$home/drop/loop_safari.wav" || fail "the drop of loop_safari.wav did not finish"
    sleep 0.4
    drop_at "$id" 48 $((164 + 63)) "$home/drop/kick_tek.aiff" || fail "the drop of kick_tek.aiff did not finish"
    wait_idle "$id"
    wait_still "$id" 0 0 0 0
    screenshot drop-in-turn-dark.png
    [ "$(alert_area "$id")" = "$before" ] || fail "the two drops made a report"

    # Edit menu (the second title of the menu bar at (5, 5)), then its first item.
    local settings
    click_at "$id" 52 13
    click_only "$id" 80 36
    settings=$(xw wait-mapped "Audio/MIDI Settings" "$step_guard") || fail "the audio settings did not open"
    wait_still "$settings" 0 0 0 0
    screenshot audio-settings.png
    xw close "Audio/MIDI Settings" || fail "could not close the audio settings"
    xw wait-unmapped "Audio/MIDI Settings" "$step_guard" || fail "the audio settings did not close"

    close_app dark
    # The empty WAV left its box (1) empty; the next box took the WAV.
    [ -z "$("$projectprobe" saved-box "$home/.config/Velmor.settings" 1)" ] || fail "box 1 was filled by the empty WAV"
    [ -n "$("$projectprobe" saved-box "$home/.config/Velmor.settings" 2)" ] || fail "the dropped WAV was not imported into box 2"
    [ -n "$("$projectprobe" saved-box "$home/.config/Velmor.settings" 7)" ] || fail "loop_safari.wav was not imported into box 7"
    [ -n "$("$projectprobe" saved-box "$home/.config/Velmor.settings" 9)" ] || fail "kick_tek.aiff, dropped during the analysis, was not imported into box 9"
}

run_light() {
    local id
    fresh_home Light
    start_app "$app" app-light.log
    id=$(first_window light) || exit 1
    screenshot main-light.png
    drop_files
    drop_and_expect_report "$id" drop-unsupported-light.png "a .voc file" "$home/drop/take.voc"

    # "Open project" is the toolbar's first button. It asks first whether to discard the open
    # project (the question, 297 x 153, centred on the editor: OK at (w/2 - 95, 115) of it, Cancel
    # at (w/2 + 5, 115), each 90 x 25). Cancel: the question goes, and the head of the window (away
    # from the pointer) is as it was: no busy wheel, which Open shows while its chooser is open.
    local chooser before head
    head=$(region "$id" 0 0 603 56)
    before=$(alert_area "$id")
    click_only "$id" 22 40
    wait_area_changes "$id" "$before" "Open did not ask before giving up the project"
    screenshot open-asks-light.png
    click_only "$id" $((153 + 148 + 5 + 45)) $((267 + 115 + 12))
    wait_same "$id" 0 0 603 56 "$head" "after Cancel the window does not show the project it had"
    wait_idle "$id"
    # Asked again and agreed: the chooser opens.
    click_only "$id" 22 40
    wait_area_changes "$id" "$before" "Open did not ask again"
    click_only "$id" $((153 + 148 - 95 + 45)) $((267 + 115 + 12))
    chooser=$(xw wait-mapped "Open file" "$step_guard") || fail "the Open chooser was not shown"
    wait_still "$chooser" 0 0 0 0
    screenshot open-chooser-light.png
    # Asked to close as a window manager would; it stays open (JUCE's chooser takes no close
    # request from outside), and the app's own close below ends it.
    xw close "Open file" || fail "could not ask the chooser to close"

    close_app light
}

# A pad of the grid: column $2, row $3 of the window $1's editor. Played pads animate: the
# clicks wait for what they play instead.
click_pad() {
    click_only "$1" $((48 + 63 * $2)) $((164 + 63 * $3))
}

run_project() {
    local id line port peak
    fresh_home Dark
    "$gridproject" "$work/project" >/dev/null || fail "could not write the project"
    start_app "$app" app-project.log "$work/project/grid.vlm"
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" grid 90 >/dev/null || fail "the grid project did not open"
    id=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$app_pid" --name '.+' | head -n 1)
    [ -n "$id" ] || fail "no window id for Velmor (project)"
    # The samples load after the project opened.
    wait_idle "$id"

    # "Groove" (pad 5, output pair 1), "Out 2" and "Out 16" (pads 12 and 13, pairs 2 and 16).
    click_pad "$id" 5 0
    click_pad "$id" 4 1
    click_pad "$id" 5 1
    # The loops start at the next bar line (a bar is two seconds at 120 bpm).
    wait_sound "$jackprobe" "the loops clicked" Velmor:out_1 Velmor:out_2 Velmor:out_3 Velmor:out_4 Velmor:out_31 Velmor:out_32
    screenshot playing.png

    local wrong=""
    while read -r port peak; do
        echo "playing: $port peak $peak"
        case "$port" in
            *:out_5|*:out_6) awk -v p="$peak" 'BEGIN { exit !(p == 0) }' || wrong="$wrong $port plays $peak with no box on pair 3;" ;;
            *) awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || wrong="$wrong $port is silent while its loop plays;" ;;
        esac
    done < <(levels 2 Velmor:out_1 Velmor:out_2 Velmor:out_3 Velmor:out_4 Velmor:out_5 Velmor:out_6 \
                      Velmor:out_31 Velmor:out_32)
    [ -z "$wrong" ] || fail "$wrong"

    # A tempo typed while the loops play is the project tempo at once and stays it: the loops
    # play on at their own tempo until Apply converts them. The tempo field sits at (32, 1) of
    # the tempo bar at (352, 25); a click on the bar's "BPM" label then takes the focus from it.
    click_only "$id" 400 37
    DISPLAY="$display" xdotool key --window "$id" ctrl+a BackSpace
    DISPLAY="$display" xdotool type --window "$id" 125
    DISPLAY="$display" xdotool key --window "$id" Return
    click_only "$id" 462 40
    # The next two bar lines pass (two seconds each at 120 bpm). Musical time, which nothing on
    # the main screen marks: a pause.
    sleep 4.5
    screenshot tempo-typed-playing.png
    while read -r port peak; do
        echo "tempo typed: $port peak $peak"
        awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || wrong="$wrong $port fell silent after a tempo was typed;"
    done < <(levels 2 Velmor:out_1 Velmor:out_2 Velmor:out_3 Velmor:out_4 Velmor:out_31 Velmor:out_32)
    [ -z "$wrong" ] || fail "$wrong"

    # "All sounds off" sits at x 176 of the toolbar. Its silence is due within 0.3 s: a pause that
    # is part of the check.
    click_only "$id" 198 40
    sleep 0.3
    while read -r port peak; do
        echo "after sounds off: $port peak $peak"
        awk -v p="$peak" 'BEGIN { exit !(p == 0) }' || fail "$port still sounds after All sounds off (peak $peak)"
    done < <(levels 5 Velmor:out_1 Velmor:out_2 Velmor:out_3 Velmor:out_4 Velmor:out_31 Velmor:out_32)
    screenshot sounds-off.png

    # The transport bar's stop button sits at (10, 9) of the bar at (220, 25). Stopped, the tempo
    # field (at (32, 1) of the tempo bar at (352, 25)) turns from the 120 playing to the 125 typed.
    local field
    field=$(region "$id" 384 26 40 24)
    click_only "$id" 238 42
    wait_changed "$id" 384 26 40 24 "$field" "the tempo field did not change when the transport stopped"
    screenshot tempo-stopped.png
    # A WAV dropped on the program box (pad 3 of the first row), which looks like an empty pad.
    drop_files
    before=$(alert_area "$id")
    drop_at "$id" $((48 + 63 * 3)) 164 "$home/drop/kick.wav" || fail "the drop on the program box did not finish"
    wait_area_changes "$id" "$before" "no report after a drop on the program box"
    screenshot drop-program-box.png

    # A WAV and a file of another type dropped on the loop "Groove" (pad 5 of the first row): the
    # report names both, each with its reason. The reports close with their Close button.
    local report
    report=$(alert_area "$id")
    click_at "$id" 293 386
    wait_area_changes "$id" "$report" "the report of the drop on the program box did not close"
    before=$(alert_area "$id")
    drop_at "$id" $((48 + 63 * 5)) 164 "$home/drop/kick.wav" "$home/drop/take.voc" || fail "the drop on the loop pad did not finish"
    wait_area_changes "$id" "$before" "no report after a drop on the loop pad"
    screenshot drop-loop-pad.png

    # A logout or a service manager ends the app with SIGTERM: it ends as a window close does.
    kill -TERM "$app_pid"
    wait_exit "$app_pid" 60
    [ -n "$exit_status" ] || fail "the app did not end within 60 s of SIGTERM"
    [ "$exit_status" -eq 0 ] || fail "the app ended with status $exit_status after SIGTERM"
    [ "$("$projectprobe" saved "$home/.config/Velmor.settings" fileName)" = "grid.vlm" ] \
        || fail "the session state was not written at SIGTERM"
    local bpm
    bpm=$("$projectprobe" saved "$home/.config/Velmor.settings" bpm)
    [ "$bpm" = 125 ] || fail "the project tempo saved is $bpm, not the 125 typed while playing"
}

# Under a window manager (openbox) the window offers neither resize nor maximise. Last, as the
# other runs click the window where it lies without a frame.
run_window_manager() {
    local id actions
    fresh_home Dark
    DISPLAY="$display" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    smoke_track $!
    # openbox is ready once it owns the window manager selection of screen 0.
    for _ in $(seq 1 100); do
        DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start"

    start_app "$app" app-openbox.log
    id=$(first_window openbox) || exit 1
    check_size_hints 603 687 "under openbox"
    actions=$(DISPLAY="$display" "$xwindow" allowed-actions-pid "$app_pid")
    echo "allowed actions: $(echo $actions)"
    echo "$actions" | grep -q "_NET_WM_ACTION_MOVE" || fail "openbox has not managed the window"
    echo "$actions" | grep -qE "_NET_WM_ACTION_(RESIZE|MAXIMIZE_HORZ|MAXIMIZE_VERT)" && fail "openbox offers to resize or maximise the window"

    # A resize request is refused by the window manager itself. A move requested after it shows
    # that the window manager has dealt with both.
    local x
    x=$(window_x "$id")
    DISPLAY="$display" xdotool windowsize "$id" 700 650
    DISPLAY="$display" timeout "$step_guard" xdotool windowmove --sync "$id" $((x + 20)) 40 ||
        fail "under openbox the window did not move"
    [ "$(window_width "$id") x $(window_height "$id")" = "603 x 687" ] \
        || fail "under openbox the window was resized to $(window_width "$id") x $(window_height "$id")"
    screenshot main-openbox.png

    close_app openbox
}

run_dark
run_light
run_project
run_window_manager

echo "main screen smoke test passed"
