#!/usr/bin/env bash
# End-to-end test of the dialog layer: opens the generated project in the built app under Xvfb with
# a dummy JACK server, once in the dark and once in the light theme, and with xdotool
#   - opens and closes Help > About;
#   - writes project notes (Help > Project Notes), saves them and the project (toolbar Save): the
#     ".vlm" holds the text;
#   - renders the arrangement as MP3 at 320 kbit/s (File > Render Audio), typing the path into the
#     file chooser: soxi reads 48000 Hz, 320 kbit/s and the arrangement's 48 s;
#   - exports the project (File > Export Project) into a folder typed into the chooser, moved beside
#     the window, twice: the "Export Complete" alert closes on Escape, then on Return, with no click;
#   - right after that chooser, answers alerts raised from the menu with keys alone: File > New
#     Project's question with Escape (the project stays) and with Return (a new project), then
#     File > Render Audio's "No content to render" with Escape and with Return;
#   - switches the theme and the zoom in Project Settings (Edit > Project Settings) and saves:
#     config.ini holds them.
# Screenshots dialog-<theme>-<step>.png go to the output folder.
#
#   tools/smoke_dialogs.sh <Velmor app> <velmor_xwindow> <velmor_project_probe> <velmor_grid_project> <output folder>
set -u

app=$1
xwindow=$2
probe=$3
gridproject=$4
out=$5
mkdir -p "$out"

source "$(dirname "$0")/smoke_lib.sh"

smoke_start "$xwindow"

# Points in the 603 x 687 editor at 100 % zoom. Without a window manager the window has no border,
# so these are window coordinates too (click_at, click_only). Dialog contents sit centred in the
# editor.
left=0
top=0
HELP_MENU="138 13";   NOTES_ITEM="160 33"; ABOUT_ITEM="160 115"; ABOUT_CLOSE="301 404"
FILE_MENU="21 13";    NEW_ITEM="55 33"; RENDER_ITEM="55 133"; EXPORT_ITEM="55 151"
EDIT_MENU="58 13";    SETTINGS_ITEM="90 51"
TOOLBAR_SAVE="48 38"
NOTES_TEXT="300 300"; NOTES_SAVE="496 524"
RENDER_FORMAT="348 321"; RENDER_FORMAT_MP3="320 386"
RENDER_BITRATE="348 356"; RENDER_BITRATE_320="320 443"
RENDER_BUTTON="379 404"
SETTINGS_THEME="230 303"; SETTINGS_ZOOM="230 273"; SETTINGS_SAVE="441 449"
# The lists of the theme and zoom selects open below them, one item every 21 or 22 pixels.
# A point of the editor's background that only an alert's dimming changes.
BACKGROUND_POINT="150 675"

theme_item_y() { [ "$1" = Light ] && echo 325 || echo 347; }
zoom_item_y() {
    case $1 in 12500) echo 359 ;; 15000) echo 381 ;; *) fail "no zoom item measured for $1" ;; esac
}

run_theme() {
    local theme=$1 newTheme=$2 zoom=$3 key id project notes song chooser
    key=$(echo "$theme" | tr 'A-Z' 'a-z')
    project="$work/$key"
    "$gridproject" "$project" >/dev/null || fail "could not write the project ($theme)"
    rm -rf "$work/home"   # each run starts from a fresh home
    make_home
    mkdir -p "$home/.config/Velmor"
    printf 'theme=%s' "$theme" >"$home/.config/Velmor/config.ini"
    start_app "$app" "app-$key.log" "$project/grid.vlm"

    DISPLAY="$display" "$xwindow" wait-mapped-pid "$app_pid" 90 >/dev/null || fail "the window was not shown ($theme)"
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" grid 30 >/dev/null || fail "the project was not opened ($theme)"
    id=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$app_pid" --name '^grid' | head -n 1)
    [ -n "$id" ] || fail "no window id ($theme)"
    DISPLAY="$display" xdotool windowmove --sync "$id" 0 0
    # The project's samples load after it opens.
    wait_idle "$id"

    # Each click waits until the window shows its result.
    at() { click_at "$id" "$@"; }
    keys() { DISPLAY="$display" xdotool "$@"; }
    # The background point as a checksum of its one pixel.
    background() { region "$id" $BACKGROUND_POINT 1 1; }
    # Raises an alert from the File menu item $1 (named $2) and answers it with key $3 alone.
    answer_menu_alert() {
        local item=$1 name=$2 answer=$3 clear
        clear=$(background)
        at $FILE_MENU
        at $item
        wait_changed "$id" $BACKGROUND_POINT 1 1 "$clear" "no alert dimmed the window for $name ($theme)"
        shot "alert-$name-$answer"
        keys key "$answer"
        wait_same "$id" $BACKGROUND_POINT 1 1 "$clear" "$answer did not answer the alert of $name ($theme)"
    }
    # A picture of the window once it holds still.
    shot() {
        wait_still "$id" 0 0 0 0
        xw screenshot "$id" "$out/dialog-$key-$1.png" || fail "screenshot $1 failed ($theme)"
        echo "screenshot: $out/dialog-$key-$1.png"
    }

    # --- About, closed again (the notes below would wait behind it otherwise).
    at $HELP_MENU
    at $ABOUT_ITEM
    shot about
    at $ABOUT_CLOSE

    # --- Project notes: typed, saved, then the project saved from the toolbar.
    notes="Smoke notes in the $theme theme"
    at $HELP_MENU
    at $NOTES_ITEM
    # The window takes the keyboard first; the click then gives it to the notes.
    keys windowfocus --sync "$id"
    at $NOTES_TEXT
    keys key ctrl+a
    keys type --delay 20 "$notes"
    shot notes-typed
    at $NOTES_SAVE
    click_save "$id" $TOOLBAR_SAVE "$project/grid.vlm" "the toolbar's Save did not write the project ($theme)"
    [ "$("$probe" vlm "$project/grid.vlm" projectNotes)" = "$notes" ] || fail "the saved project does not hold the notes ($theme)"

    # --- Render: MP3 at 320 kbit/s, the path typed into the chooser.
    song="$work/song-$key.mp3"
    at $FILE_MENU
    at $RENDER_ITEM
    shot render-open
    at $RENDER_FORMAT
    at $RENDER_FORMAT_MP3
    at $RENDER_BITRATE
    at $RENDER_BITRATE_320
    shot render-mp3
    click_only "$id" $RENDER_BUTTON
    # The offline pass runs, then the save chooser asks for the file.
    chooser=$(xw wait-mapped "Save Rendered Audio" "$load_guard") || fail "the render's file chooser did not show ($theme)"
    wait_still "$chooser" 0 0 0 0
    xw screenshot root "$out/dialog-$key-render-chooser.png" && echo "screenshot: $out/dialog-$key-render-chooser.png"
    # The file name field lies at the chooser's lower left; a full path and Return go to its folder,
    # a second Return saves.
    local ch
    ch=$(xwininfo -display "$display" -id "$chooser" | awk '/^  Height:/ { print $2 }')
    keys windowfocus --sync "$chooser"
    click_at "$chooser" 150 $((ch * 87 / 100))
    keys key ctrl+a
    keys type --delay 20 "$song"
    # The first Return takes the chooser to the folder (its list changes), the second saves.
    local typed
    typed=$(region "$chooser" 0 0 0 0)
    keys key Return
    wait_changed "$chooser" 0 0 0 0 "$typed" "Return did not take the chooser to the folder ($theme)"
    keys key Return
    wait_file "$song" "" "no rendered file ($theme)"
    [ -s "$song" ] || fail "no rendered file ($theme)"
    [ "$(soxi -r "$song")" = 48000 ] || fail "the rendered file's rate is $(soxi -r "$song") ($theme)"
    [ "$(soxi -B "$song")" = 320k ] || fail "the rendered file's bit rate is $(soxi -B "$song") ($theme)"
    local seconds
    seconds=$(soxi -D "$song")
    awk -v s="$seconds" 'BEGIN { exit !(s > 47.5 && s < 48.5) }' || fail "the rendered file lasts $seconds s, not 48 ($theme)"

    # --- File > Export Project into a folder typed into the chooser: "Export Complete" shows as the
    # chooser closes and takes Escape, and after a second export Return, with no click.
    export_and_answer() {
        local answer=$1 parent="$work/export-$key-$1" clear chooser cw ch
        mkdir -p "$parent"
        clear=$(background)
        at $FILE_MENU
        at $EXPORT_ITEM
        chooser=$(xw wait-mapped "Choose export folder" "$load_guard") || fail "the export's folder chooser did not show ($theme)"
        wait_still "$chooser" 0 0 0 0
        # Moved beside the app's window, as on a larger screen: the pointer that clicks its "Open"
        # is then over no window of the app when the chooser closes.
        keys windowmove --sync "$chooser" 760 100
        wait_still "$chooser" 0 0 0 0
        cw=$(window_width "$chooser")
        ch=$(window_height "$chooser")
        keys windowfocus --sync "$chooser"
        # The file name field at the chooser's lower left takes the folder's full path; "Open" at its
        # lower right returns it.
        click_only_window "$chooser" 150 $((ch * 87 / 100))
        wait_app "$chooser"
        keys key ctrl+a
        keys type --delay 20 "$parent"
        wait_still "$chooser" 0 0 0 0
        xw screenshot root "$out/dialog-$key-export-chooser.png" && echo "screenshot: $out/dialog-$key-export-chooser.png"
        click_only_window "$chooser" $((cw - 60)) $((ch - 25))
        wait_file "$parent/grid/grid.vlm" "" "the export wrote no project into $parent ($theme)"
        wait_changed "$id" $BACKGROUND_POINT 1 1 "$clear" "no alert dimmed the window after the export ($theme)"
        shot "export-complete-$answer"
        keys key "$answer"
        wait_same "$id" $BACKGROUND_POINT 1 1 "$clear" "$answer did not close \"Export Complete\" ($theme)"
    }
    export_and_answer Escape
    export_and_answer Return

    # --- Alerts raised from the menu, right after the chooser, answered by keys alone: Escape is
    # Cancel (the project stays), Return the confirmation (a new project); on the new, empty
    # project Render Audio's message closes on either key.
    answer_menu_alert "$NEW_ITEM" new Escape
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" grid 5 >/dev/null || fail "Escape did not cancel the new project ($theme)"
    answer_menu_alert "$NEW_ITEM" new Return
    DISPLAY="$display" "$xwindow" wait-title-pid "$app_pid" "New Project" 30 >/dev/null || fail "Return did not confirm the new project ($theme)"
    answer_menu_alert "$RENDER_ITEM" render Escape
    answer_menu_alert "$RENDER_ITEM" render Return

    # --- Project settings: the other theme and a zoom, saved into config.ini.
    at $EDIT_MENU
    at $SETTINGS_ITEM
    shot settings-open
    at $SETTINGS_THEME
    at 210 "$(theme_item_y "$newTheme")"
    at $SETTINGS_ZOOM
    at 210 "$(zoom_item_y "$zoom")"
    shot settings-chosen
    at $SETTINGS_SAVE
    shot settings-saved
    local config="$home/.config/Velmor/config.ini"
    wait_line "^windowScale=$zoom" "$config" "config.ini was not saved with windowScale=$zoom ($theme)"
    grep -q "^theme=$newTheme" "$config" || fail "config.ini does not hold theme=$newTheme ($theme): $(cat "$config")"
    grep -q "^windowScale=$zoom" "$config" || fail "config.ini does not hold windowScale=$zoom ($theme): $(cat "$config")"

    DISPLAY="$display" "$xwindow" close-pid "$app_pid" || fail "could not ask the window to close ($theme)"
    wait_exit "$app_pid" 60
    [ "$exit_status" = 0 ] || fail "the app did not end with status 0 within 60 s ($theme: $exit_status)"
}

run_theme Dark Light 12500
run_theme Light Dark 15000

echo "dialog smoke test passed"
