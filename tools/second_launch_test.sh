#!/usr/bin/env bash
# End-to-end test of the single instance: a project named at a first start is opened without a
# question, and a second launch hands its project to the running app and ends without a window of
# its own. The running app asks first whether to discard its project: declined, it keeps it; agreed,
# it opens the one handed over. A project named by a path relative to the folder the app starts in
# opens as well, with a saved session and at a first start. Last, a project is handed over while the
# running app loads a large one (192 loops, a cold cache): the question shows above the busy spinner
# and is answered with the mouse, Cancel while the load goes on, then OK. Screenshots go to the
# output folder (second-launch-asks.png, second-launch-declined.png, second-launch-asks-again.png,
# second-launch-relative.png, second-launch-relative-first.png, second-launch-loading-asks.png,
# second-launch-loading-declined.png, second-launch-loading-asks-again.png,
# second-launch-loading-agreed.png).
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

# Starts the app (log $1) with the arguments after $2 and waits for its window to carry the title
# $2; sets running_pid and id.
start_titled() {
    local log=$1 title=$2
    shift 2
    start_app "$app" "$log" "$@"
    running_pid=$app_pid
    wait_window
    expect_title "$title"
    id=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$running_pid" --name '.+' | head -n 1)
    [ -n "$id" ] || fail "no window id for the app titled \"$title\""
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
# The restored session names the window after its project.
start_titled app-running.log "Live Set"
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
# its question (screenshot $1): the window, or the rectangle "$2 $3 $4 $5" of it, changed and holds
# still (failing with $6).
hand_over() {
    local before area=(${2:-0} ${3:-0} ${4:-0} ${5:-0})
    before=$(region "$id" "${area[@]}")
    cd "$work"
    start_app "$app" app-second.log "Other Song.VLM"
    cd - >/dev/null
    second_pid=$app_pid
    app_pid=$running_pid
    wait_exit "$second_pid" 30
    [ "$exit_status" = 0 ] || fail "the second launch did not end with status 0 within 30 s ($exit_status)"
    kill -0 "$running_pid" 2>/dev/null || fail "the running app ended"
    wait_changed "$id" "${area[@]}" "$before" "${6:-the running app did not ask before giving up its project}"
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

# 3. Started in the project's folder with its name alone: the project opens, in place of the saved
# session ("Other Song") and at a first start. Its box 1, a tempo box, shows on pad 1 (at (17, 133)
# of the editor, 61 x 61, the pads 63 apart); the pad beside it is empty, as in a new project.
start_relative() {
    cd "$work/My Songs"
    start_titled "$1" "Live Set" "Live Set.vlm"
    cd - >/dev/null
    wait_idle "$id"
    [ "$(region "$id" 17 133 61 61)" != "$(region "$id" 80 133 61 61)" ] \
        || fail "the app started with a relative path does not show the project's pads"
    xw screenshot "$id" "$out/$2" || fail "screenshot $2 failed"
    echo "screenshot: $out/$2"
    close_app
    [ "$("$probe" saved "$settings" fileName)" = "Live Set.vlm" ] || fail "the project named by a relative path was not opened ($2)"
    [ "$("$probe" saved-box "$settings" 1)" = "First box" ] || fail "the boxes of the project named by a relative path were not loaded ($2)"
}

start_relative app-relative.log second-launch-relative.png
rm -rf "$home"
make_home
start_relative app-relative-first.log second-launch-relative-first.png

# 4. A project handed over while the running app loads a large one: the question's buttons take the
# clicks while the spinner's wheel (48 x 48 at (277, 289) of the editor) turns under it.
rm -rf "$home"
make_home
mkdir -p "$work/Large"
large="$work/Large/Large Set.vlm"
"$probe" loops "$large" 192 || fail "could not write the large project"

# Fails unless the spinner's wheel turns: its pixels change three times over, each within 5 s (a
# wheel that fades in stands still for its first ticks; one that is gone changes once at most).
expect_wheel_turning() {
    local now
    now=$(region "$id" 277 289 48 48)
    for _ in 1 2 3; do
        now=$(xw wait-region "$id" 277 289 48 48 differ "$now" 5 0) ||
            fail "$1: the busy spinner does not turn: the load ended first (a question that cannot be answered during it waits for its end; else the large project needs more loops)"
    done
}

# The question in the middle of the window, watched at the top left of its box: away from its
# rounded corner, which lets the pads through (they change as they load), and from the spinner's
# wheel and texts under it, whose repaints leave a trace of a colour step in the box's pixels.
question_corner=($((question_x + 8)) $((question_y + 8)) 40 16)
hand_over_during_load() {
    hand_over "$1" "${question_corner[@]}" "no question after a project was handed over during a load"
}

start_titled app-large.log "Large Set" "$large"
expect_wheel_turning "before the hand-over"

# Cancel: the question goes, the load goes on under its spinner and the project stays.
hand_over_during_load second-launch-loading-asks.png
click_only "$id" "$cancel_x" "$button_y"
wait_changed "$id" "${question_corner[@]}" "$pixels" "a click on Cancel during the load did not answer the question" 0
expect_wheel_turning "after Cancel"
xw screenshot "$id" "$out/second-launch-loading-declined.png" || fail "screenshot second-launch-loading-declined.png failed"
echo "screenshot: $out/second-launch-loading-declined.png"
expect_title "Large Set"

# OK: the handed-over project opens, which ends the load.
hand_over_during_load second-launch-loading-asks-again.png
click_only "$id" "$ok_x" "$button_y"
expect_title "Other Song"
wait_idle "$id"
xw screenshot "$id" "$out/second-launch-loading-agreed.png" || fail "screenshot second-launch-loading-agreed.png failed"
echo "screenshot: $out/second-launch-loading-agreed.png"
close_app
[ "$("$probe" saved "$settings" fileName)" = "Other Song.VLM" ] || fail "the project handed over during a load was not opened"

echo "second launch test passed"
