#!/usr/bin/env bash
# End-to-end test of the single instance: a project named at a first start is opened without a
# question, and a second launch hands its project to the running app and ends without a window of
# its own. The running app asks first whether to discard its project: declined, it keeps it; agreed,
# it opens the one handed over. Screenshots of the question go to the output folder
# (second-launch-asks.png, second-launch-declined.png, second-launch-asks-again.png).
#
#   tools/second_launch_test.sh <path to the Velmor app> <path to velmor_xwindow> <path to velmor_project_probe>
#                               <output folder>
set -u

app=$1
xwindow=$2
probe=$3
out=$4
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"
make_home

settings="$home/.config/Velmor.settings"
first="$work/My Songs/Live Set.vlm"
second="$work/Other Song.VLM"
mkdir -p "$work/My Songs"
"$probe" write "$first" "First box" || fail "could not write a project file"
"$probe" write "$second" "Second box" || fail "could not write a project file"

# Waits for the app's window. Found by the app's process, not by its title: the editor renames the
# window 500 ms after start ("New Project", or the name of the project it restored).
wait_window() {
    local shown
    shown=$(DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90) || fail "the Velmor window was not shown"
    echo "window shown: $shown"
}

# Waits up to 30 s for the window to carry the title $1.
expect_title() {
    local shown
    shown=$(DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" "$1" 30) \
        || fail "the window is titled \"$shown\", not \"$1\""
    echo "window titled: $1"
}

# Closes the window and checks that the app ended by itself.
close_app() {
    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close"
    # A loaded machine can take a while to shut the app down.
    wait_exit "$app_pid" 60
    [ "$exit_status" = 0 ] || fail "the app did not end with status 0 within 60 s of its window closing ($exit_status)"
}

# 1. A first start (no saved session) with a project on its command line opens it.
start_app "$app" app-first.log "$first"
wait_window
# The project is opened 500 ms after the window shows, and the window takes its name.
expect_title "Live Set"
# The close goes out while the app may still be busy loading, which on a loaded machine is when a
# close used to go unheard.
close_app

[ "$("$probe" saved "$settings" fileName)" = "Live Set.vlm" ] || fail "the project named at a first start was not opened"
[ "$("$probe" saved-box "$settings" 1)" = "First box" ] || fail "the project's boxes were not loaded"

# 2. A second launch hands its project over and ends at once; the running app opens it.
start_app "$app" app-running.log
running_pid=$app_pid
wait_window
# The restored session names the window after its project.
expect_title "Live Set"

id=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$running_pid" --name '.+' | head -n 1)
[ -n "$id" ] || fail "no window id for the running app"
wait_idle "$id"
# Without a window manager the editor (603 x 687) fills the window. The question, 297 x 153, is
# centred on it: OK (90 x 25) at (w/2 - 95, 115) of it, Cancel at (w/2 + 5, 115).
left=0
top=0
question_x=$(((603 - 297) / 2))
question_y=$(((687 - 153) / 2))
ok_x=$((question_x + 297 / 2 - 95 + 45))
cancel_x=$((question_x + 297 / 2 + 5 + 45))
button_y=$((question_y + 115 + 12))

# Hands "Other Song.VLM" over from a second launch, named relative to its own working folder
# (which is not the running app's), and waits until that launch ended and the running app shows
# its question (screenshot $1).
hand_over() {
    local before
    before=$(region "$id" 0 0 0 0)
    cd "$work"
    start_app "$app" app-second.log "Other Song.VLM"
    cd - >/dev/null
    second_pid=$app_pid
    app_pid=$running_pid
    wait_exit "$second_pid" 30
    [ "$exit_status" = 0 ] || fail "the second launch did not end with status 0 within 30 s ($exit_status)"
    kill -0 "$running_pid" 2>/dev/null || fail "the running app ended"
    wait_changed "$id" 0 0 0 0 "$before" "the running app did not ask before giving up its project"
    xw screenshot "$id" "$out/$1" || fail "screenshot $1 failed"
    echo "screenshot: $out/$1"
}

# Declined: the question goes, and the window's head (menu, toolbar and bars, away from the
# pointer's hover) shows the project it had, as before the hand-over; no load starts.
unchanged=$(region "$id" 0 0 603 56)
hand_over second-launch-asks.png
click_only "$id" "$cancel_x" "$button_y"
wait_same "$id" 0 0 603 56 "$unchanged" "after Cancel the window does not show the project it had"
wait_idle "$id"
expect_title "Live Set"
shot=second-launch-declined.png
xw screenshot "$id" "$out/$shot" || fail "screenshot $shot failed"
echo "screenshot: $out/$shot"

# Agreed: the handed-over project opens and the window takes its name.
hand_over second-launch-asks-again.png
click_only "$id" "$ok_x" "$button_y"
expect_title "Other Song"
close_app

[ "$("$probe" saved "$settings" fileName)" = "Other Song.VLM" ] || fail "the handed-over project was not opened"
[ "$("$probe" saved-box "$settings" 1)" = "Second box" ] || fail "the handed-over project's boxes were not loaded"

echo "second launch test passed"
