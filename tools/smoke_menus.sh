#!/usr/bin/env bash
# End-to-end test of the menu bar under a window manager: the built app under Xvfb, openbox and a
# dummy JACK server, with a second X client's window (xmessage) on the screen beside it. Round after
# round, a menu title is clicked right after that window, a file chooser and an alert had the
# focus, each time after the app's window rested for a few seconds as it does while a user looks
# elsewhere; every click must open its menu, and the next click must reach the menu's item:
#   View > "Dark Theme" / "Light Theme"   after the other window: the window takes the theme
#   File > "Open Project"                 its question dims the window, Return agrees, the
#                                         chooser shows ("Open file"), rests, closes by Escape
#   Edit > "Project Settings"             right after the chooser: the dialog dims the window
#   File > "Render Audio"                 on the empty project: the alert dims the window, rests,
#                                         closes by Return
#   Help > "About"                        right after the alert: the dialog dims the window
# A menu that a click opens and the window manager's answer closes again lets the item's click
# fall on the toolbar or the grid, so the item's effect never comes. Screenshots:
#   menus-openbox-<step>.png   each menu open in the first round: view, file-open, edit,
#                              file-render and help
#   menus-openbox-failed.png   the screen when a menu or its effect did not come
#
#   tools/smoke_menus.sh <Velmor app> <velmor_xwindow> <output folder>
set -u

app=$1
xwindow=$2
out=$3
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

rounds=8

# Points in the 603 x 687 editor at 100 % zoom, relative to the app's own window (inside the frame
# that openbox puts around it).
FILE_MENU="21 13";   OPEN_ITEM="55 69";     RENDER_ITEM="55 133"
EDIT_MENU="58 13";   SETTINGS_ITEM="90 51"
VIEW_MENU="96 13";   LIGHT_ITEM="130 171";  DARK_ITEM="130 189"
HELP_MENU="138 13";  ABOUT_ITEM="160 115"
# A point of the editor's background that only a dialog's dimming and the theme change.
BACKGROUND_POINT="150 675"

# JUCE drops a window's image once it has not painted for 3 s; its next paint sends the window's
# size to the server again, which a window manager answers. A user's window rests that long
# whenever another window, a chooser or an alert holds the user's eyes.
rest() {
    sleep 3.5
}

failed() {
    xw screenshot root "$out/menus-openbox-failed.png" 2>/dev/null && echo "screenshot: $out/menus-openbox-failed.png"
    fail "$@"
}

X() {
    DISPLAY="$display" xdotool "$@"
}

# A click held for 0.2 s, as a person's is: an open menu looks at the button 20 times a second,
# and on a loaded machine a press and release sent at once can both fall between two looks.
click_app() {
    X mousemove --window "$id" "$1" "$2" mousedown 1 sleep 0.2 mouseup 1
}

pixel() {
    xw pixel "$id" "$1" "$2" 2>/dev/null
}

# The colour a step compares with is read once the window has painted what came before (a closed
# chooser, a theme) and the app is idle.
settled() {
    wait_still "$id" 0 0 0 0
}

# Windows of the app on screen: its own, and a popup menu or a chooser while one shows.
app_windows() {
    X search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l
}

# Runs the command "$@" every 0.1 s until it succeeds, up to $1 tenths of a second (a hang guard;
# wait_step: step_guard's).
wait_until() {
    local tenths=$1
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

wait_step() { wait_until $((step_guard * 10)) "$@"; }

more_windows_than() { [ "$(app_windows)" -gt "$1" ]; }
windows_are() { [ "$(app_windows)" -eq "$1" ]; }
background_is() { [ "$(pixel $BACKGROUND_POINT)" = "$1" ]; }
background_is_not() { [ "$(pixel $BACKGROUND_POINT)" != "$1" ]; }
chooser_shows() { X search --onlyvisible --name '^Open file$' >/dev/null 2>&1; }
chooser_gone() { ! chooser_shows; }
other_window_active() { [ "$(X getactivewindow 2>/dev/null)" = "$other" ]; }

clicks=0

# Clicks the menu title at $1 $2 and waits for its menu to show; $3 names the menu, $4 what had the
# focus before. The first round keeps a screenshot of each menu, named after step $5 (or the menu).
open_menu() {
    local x=$1 y=$2 menu=$3 after=$4 step=${5:-$3}
    clicks=$((clicks + 1))
    click_app "$x" "$y"
    wait_step more_windows_than 1 || failed "the click on $menu (click $clicks, after $after) opened no menu"
    if [ "$round" = 1 ]; then
        xw screenshot root "$out/menus-openbox-$step.png" && echo "screenshot: $out/menus-openbox-$step.png"
    fi
}

# Opens menu $3 at $1 $2 and clicks its item at $5 $6 (named $7); the item's dialog must dim the
# window, and key $8 must close it again. $4 names what had the focus before.
pick_dialog_item() {
    local menu=$3 after=$4 item=$7 key=$8 clear
    settled
    clear=$(pixel $BACKGROUND_POINT)
    open_menu "$1" "$2" "$menu" "$after"
    click_app "$5" "$6"
    wait_step background_is_not "$clear" \
        || failed "$menu > $item (click $clicks, after $after) showed nothing: its menu had closed before the item's click"
    X key "$key"
    wait_step background_is "$clear" || failed "$key did not close $menu > $item (click $clicks)"
}

start_openbox() {
    DISPLAY="$display" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    smoke_track $!
    # openbox is ready once it owns the window manager selection of screen 0.
    wait_step eval 'DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
        || fail "openbox did not start"
}

start_openbox
make_home
start_app "$app" app.log
DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90 >/dev/null || fail "the window was not shown"
DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" "New Project" 60 >/dev/null || fail "the app did not start a new project"
id=$(X search --onlyvisible --pid "$app_pid" --name '.+' | head -n 1)
[ -n "$id" ] || fail "no window id"

# The second client's window lies right of the app's, which openbox centres on the 1400 pixel wide
# screen: a click on it reaches it, not the app.
DISPLAY="$display" xmessage -geometry 300x100+1080+60 "another program" >"$work/xmessage.log" 2>&1 &
smoke_track $!
wait_until 300 eval 'other=$(X search --onlyvisible --name "^xmessage$" 2>/dev/null | head -n 1); [ -n "$other" ]' \
    || fail "the second client's window was not shown"

# The light theme's background, to tell the themes apart.
settled
light_background=$(pixel $BACKGROUND_POINT)

for round in $(seq 1 "$rounds"); do
    # --- Another program's window had the focus; then View switches the theme.
    X mousemove --window "$other" 60 30 click 1
    wait_step other_window_active || failed "the other program's window did not take the focus (round $round)"
    rest
    if [ $((round % 2)) = 1 ]; then
        theme_item=$DARK_ITEM; theme=dark
    else
        theme_item=$LIGHT_ITEM; theme=light
    fi
    settled
    before=$(pixel $BACKGROUND_POINT)
    open_menu $VIEW_MENU view "the other program's window"
    click_app $theme_item
    wait_step background_is_not "$before" \
        || failed "View > $theme theme (click $clicks, after the other program's window) changed nothing: its menu had closed before the item's click"
    windows_are 1 || wait_step windows_are 1 || failed "the View menu stayed open after its item (round $round)"

    # --- A chooser had the focus; then Edit > Project Settings right after it closed.
    settled
    clear=$(pixel $BACKGROUND_POINT)
    open_menu $FILE_MENU file "the theme's change" file-open
    click_app $OPEN_ITEM
    wait_step background_is_not "$clear" \
        || failed "File > Open Project (click $clicks) asked nothing: its menu had closed before the item's click"
    X key Return
    wait_step chooser_shows || failed "Return to the question of File > Open Project showed no chooser (round $round)"
    rest
    X key Escape
    wait_step chooser_gone || failed "Escape did not close the chooser (round $round)"
    pick_dialog_item $EDIT_MENU edit "the chooser" $SETTINGS_ITEM "Project Settings" Escape

    # --- An alert had the focus; then Help > About right after it closed.
    settled
    clear=$(pixel $BACKGROUND_POINT)
    open_menu $FILE_MENU file "the dialog" file-render
    click_app $RENDER_ITEM
    wait_step background_is_not "$clear" \
        || failed "File > Render Audio (click $clicks) raised no alert: its menu had closed before the item's click"
    rest
    X key Return
    wait_step background_is "$clear" || failed "Return did not close the render alert (round $round)"
    pick_dialog_item $HELP_MENU help "the alert" $ABOUT_ITEM About Escape
    echo "round $round: $clicks menu clicks opened their menus"
done

[ "$(pixel $BACKGROUND_POINT)" = "$light_background" ] || fail "the last round did not end in the light theme"

DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close"
wait_exit "$app_pid" 60
[ "$exit_status" = 0 ] || fail "the app did not end with status 0 within 60 s: $exit_status"

echo "menus smoke test passed: $clicks menu clicks under openbox, each opened its menu"
