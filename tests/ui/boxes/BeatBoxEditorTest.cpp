/*
 * Checks the beat box editor from loading a box to the pixels it paints. A box's JSON passes
 * through initBox() into the controls, the layout and notesTable; a click on the grid changes a
 * cell there and stores the row again in its compact form. Dialog answers and play positions
 * arrive through subscriptions that last from showing the box to leaving it. Clicks depend on the
 * time since the last one, so tests move the rig's clock by hand. One test needs a real window
 * with keyboard focus and returns at once without a display of its own.
 */
#include "BeatBoxTestSupport.h"

#include "beats/BeatFormat.h"
#include "support/OwnDisplay.h"
#include "ui/resources/GridColors.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace
{
using velmor::test::BeatRig;
using velmor::test::ModalRecorder;
using velmor::test::parseJson;

using velmor::test::jsonOf;

//==============================================================================
// Loading a box.

TEST (BeatBoxEditor, ShowingABoxFillsTheControlsAndTheLayout)
{
    struct Case { int steps; float width; const char* label; };

    // The width is 384 pixels divided by the steps: 384 / 7 = 54.857 and 384 / 15 = 25.6. A count
    // of 15 is kept for the grid although the drop-down, which lacks it, shows "5".
    for (const auto& c : { Case { 16, 24.0f, "16" }, Case { 32, 12.0f, "32" }, Case { 7, 54.857143f, "7" },
                           Case { 15, 25.6f, "5" } })
    {
        BeatRig rig (R"({"s": )" + juce::String (c.steps) + R"(, "g": [{"d": [100]}]})");
        EXPECT_EQ (rig.editor.steps, c.steps);
        EXPECT_FLOAT_EQ (rig.editor.cellWidth, c.width) << c.steps;
        EXPECT_EQ (rig.editor.stepsCombo.label, c.label) << "a count the list lacks shows its first entry";
    }

    // The beat has no "s", so the 32 steps expected below are the default.
    BeatRig rig (R"({"v": 80, "w": 10, "q": 32, "g": [{"d": [100]}, {"d": []}]})", 3);
    auto& e = rig.editor;
    EXPECT_TRUE (e.editEnabled);
    EXPECT_EQ (e.trackCount, 2);
    EXPECT_EQ (e.steps, 32);
    EXPECT_EQ (e.group, 3);
    EXPECT_EQ (e.beatVelocity.getText(), "80");
    EXPECT_EQ (e.beatSwing.getText(), "10");
    EXPECT_EQ (e.quantisationCombo.label, "1/32");
    EXPECT_EQ (e.beatSwingStepCombo.label, "1") << "no \"st\" shows the first entry";
    EXPECT_FALSE (rig.data().getDynamicObject()->hasProperty (id_st));
    EXPECT_TRUE (e.loopCheckbox.selected) << "a box without \"loop\" loops";
    EXPECT_EQ (e.nameField.getText(), "Beat");
    EXPECT_EQ (e.selectedTrack, -1);
    EXPECT_FALSE (e.noteCombo.isVisible());
    // A subscription of -1 means none, so both have to hold an id once the box is shown.
    EXPECT_EQ (e.posInfoSubscription != -1 && e.modalSubscription != -1, true);
    EXPECT_EQ (rig.p.settings.getProperty (id_lastBeat)[id_name].toString(), "Beat") << "the name goes to the template";
    EXPECT_EQ (rig.p.beatTestPlayer.buffer.quantisation, 32) << "the preview is prepared with the box's beat";
    EXPECT_EQ (rig.p.beatTestPlayer.buffer.group, 3);
    EXPECT_TRUE (e.isTimerRunning());
}

// The group drop-down keeps the place of its layout and shows its whole text ("1 - Ge..." in
// its monospaced font), between its indent and its arrow, in letters of readable size.
TEST (BeatBoxEditor, TheGroupDropDownShowsItsWholeText)
{
    BeatRig rig;
    auto& combo = rig.editor.groupCombo;
    EXPECT_EQ (combo.fieldBounds(), juce::Rectangle<int> (215, 10, 100, 24));

    struct Case { int group; const char* keyMapName; const char* label; };
    // An empty name leaves the group's key map as it is; a name goes into a setting such as
    // "group2name", which initGroupCombo() reads when it builds the labels again.
    const Case cases[] {
        { 1, "", "1 - General Midi" },            // the key map of every group at first
        { 2, "Roland GM 2", "2 - Roland GM 2" },  // another built-in map's name
        { 8, "", "8 - General Midi" },
    };

    for (const auto& c : cases)
    {
        if (juce::String (c.keyMapName).isNotEmpty())
            rig.p.settings.setProperty ("group" + juce::String (c.group) + "name", c.keyMapName, nullptr);

        rig.editor.initGroupCombo();
        combo.select (c.group, false);
        ASSERT_EQ (combo.label, c.label);

        // Read back from the glyphs that are laid out for drawing: a cut or an ellipsis shows
        // there, while the label string would still be whole.
        auto glyphs = combo.labelGlyphs();
        juce::String shown;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            shown << juce::String::charToString (glyphs.getGlyph (i).getCharacter());

        EXPECT_EQ (shown, c.label) << "nothing cut, no ellipsis";

        const auto drawn = glyphs.getBoundingBox (0, -1, true);
        // Half a pixel of tolerance on both sides allows for fractional glyph positions.
        EXPECT_GE (drawn.getX(), (float) combo.theme.textIndent - 0.5f) << c.label;
        EXPECT_LE (drawn.getRight(), (float) (combo.width - combo.theme.arrowAreaWidth) + 0.5f) << c.label << ": clear of the arrow";

        // Without glyphs the height counts as 0, so the check fails in the ordinary way and glyph
        // 0 is not read from an empty arrangement.
        const auto height = glyphs.getNumGlyphs() > 0 ? glyphs.getGlyph (0).getBounds().getHeight() : 0.0f;
        EXPECT_GE (height, BeatBoxEditor::groupLabelMinimumHeight) << c.label;
    }
}

TEST (BeatBoxEditor, AFirstLoadWithoutSwingVelocityWritesOneHundred)
{
    BeatRig rig (R"({"g": [{"d": [100]}]})");
    // A text editor reports its change through the message loop, not inside the call that sets the
    // text, so the value is waited for, up to two seconds.
    velmor::test::pumpMessagesUntil ([&] { return rig.data().getDynamicObject()->hasProperty (id_sv); }, 2000);
    EXPECT_EQ ((int) rig.data()[id_sv], 100) << "the field changed from empty, so its handler stored the value";

    // Loaded again while the field shows "100": nothing is written.
    rig.data().getDynamicObject()->removeProperty (id_sv);
    rig.editor.initBox();
    // Gives a handler that should not run the time to do so; checked at once, the key would be
    // missing in either case.
    velmor::test::pumpMessages (100);
    EXPECT_FALSE (rig.data().getDynamicObject()->hasProperty (id_sv));
}

TEST (BeatBoxEditor, BeatsFromFilesAreHeldToWhatTheGridCanShow)
{
    struct Case { const char* what; const char* beat; int steps, tracks; };

    // Steps are held to 1 to 32: 40 becomes 32, while 0 and -3 become 1, so a cell width is never
    // divided by zero. The text "12" is read as 12, and a beat without "s" gets 32. Tracks past
    // the 32nd are not counted.
    const Case cases[] {
        { "steps above 32", R"({"s": 40, "g": [{"d": [100]}]})", 32, 1 },
        { "steps of 0", R"({"s": 0, "g": [{"d": [100]}]})", 1, 1 },
        { "negative steps", R"({"s": -3, "g": []})", 1, 0 },
        { "steps as text", R"({"s": "12", "g": [{}]})", 12, 1 },
        { "more than 32 tracks", R"({"g": [{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{},{}]})", 32, 32 },
    };

    for (const auto& c : cases)
    {
        BeatRig rig (c.beat);
        EXPECT_EQ (rig.editor.steps, c.steps) << c.what;
        EXPECT_EQ (rig.editor.trackCount, c.tracks) << c.what;
        EXPECT_GT (rig.editor.cellWidth, 0.0f) << c.what;
        rig.paint(); // draws without reading past the tables
    }

    // A box whose data has no list of tracks leaves the editor as it was.
    BeatRig rig;
    // The new data asks for 8 steps but has no "g". initBox() takes over nothing from it, so the
    // 16 steps and four tracks of the rig's own beat remain.
    rig.box.getDynamicObject()->setProperty (id_data, parseJson (R"({"s": 8})"));
    rig.editor.initBox();
    EXPECT_EQ (rig.editor.steps, 16);
    EXPECT_EQ (rig.editor.trackCount, 4);
}

TEST (BeatBoxEditor, GroupsNameTheNotesOfTheirKeyMap)
{
    BeatRig rig (BeatRig::fourTracks, 2);
    auto& e = rig.editor;
    e.selectTrack (1, false);
    // Names are indexed from 0, so group 2 reads entry 1, and group 5 below reads entry 4.
    EXPECT_EQ (e.noteCombo.label, "38 - " + rig.p.midiMappings.groupNoteNames[1][38]);
    EXPECT_EQ (e.groupCombo.list.list.items[1].label, "2 - " + rig.p.midiMappings.getGroupNameByGrouNo (2));

    // A new group re-labels the notes and keeps the note; the box, the template and the preview follow.
    e.groupCombo.select (5, true);
    EXPECT_EQ ((int) rig.box[id_group], 5);
    EXPECT_EQ ((int) rig.p.settings.getProperty (id_lastBeat)[id_group], 5);
    EXPECT_EQ (rig.p.beatTestPlayer.buffer.group, 5);
    EXPECT_EQ (e.noteCombo.label, "38 - " + rig.p.midiMappings.groupNoteNames[4][38]);

    // Group 0 would be index -1 in the name table, so its notes get a fixed text in place of a
    // name.
    BeatRig groupZero (BeatRig::fourTracks, 0);
    groupZero.editor.selectTrack (0, false);
    EXPECT_EQ (groupZero.editor.noteCombo.list.list.items[60].label, "60 - Group 0!!!");
}

TEST (BeatBoxEditor, DialogAnswersReachOnlyTheBoxShown)
{
    BeatRig rig;
    auto& e = rig.editor;
    e.selectTrack (0, false);
    // A dialog hands over the group through this setting; the beat in the event carries none.
    rig.p.settings.setProperty (id_beatGroup, 6, nullptr);

    const auto loaded = parseJson (R"({"y": "Rock", "s": 8, "g": [{"n": 40, "d": [100]}]})");
    rig.p.context.modalEvents.next (ModalTypes::loadBeatResult, loaded);

    // The addresses are compared: the box holds the very object of the event, so later edits go
    // into that object.
    EXPECT_EQ (rig.data().getDynamicObject(), loaded.getDynamicObject()) << "the box takes the beat itself";
    EXPECT_EQ ((int) rig.box[id_group], 6) << "and the group from \"beatGroup\"";
    EXPECT_EQ (e.group, 6);
    EXPECT_EQ (e.steps, 8);
    EXPECT_EQ (e.trackCount, 1);
    EXPECT_EQ (e.selectedTrack, -1);

    // A string has no list of tracks. The box has to keep the beat it has and not be emptied.
    rig.p.context.modalEvents.next (ModalTypes::loadBeatResult, juce::var ("not a beat"));
    EXPECT_EQ (rig.data().getDynamicObject(), loaded.getDynamicObject()) << "a payload that is no beat is ignored";

    // Position events while the load dialog is open do not move the cursor; after it closes they do.
    e.positionFrozen = true;
    PosInfo at { 2.0 };
    PosInfoEvents2::publish (at);
    EXPECT_EQ (e.playPosition.load(), 0.0f);
    rig.p.context.modalEvents.next (ModalTypes::beatModalClosed, {});
    PosInfoEvents2::publish (at);
    // The position 2.0 falls on step 4 because the loaded beat has 8 steps: 2.0 * 8 / 4 = 4. In
    // the same way 1.25 gives step 5 of 16 in the cursor test.
    EXPECT_EQ (e.playPosition.load(), 4.0f);

    // Once the box is left, a late answer changes nothing.
    e.leaveBox();
    EXPECT_EQ (e.modalSubscription, -1);
    EXPECT_EQ (e.posInfoSubscription, -1);
    const auto late = parseJson (R"({"g": [{"n": 50, "d": [100]}]})");
    rig.p.context.modalEvents.next (ModalTypes::loadBeatResult, late);
    EXPECT_EQ (rig.data().getDynamicObject(), loaded.getDynamicObject());
    // The template has equal content but is a separate object, so later edits of the box do not
    // reach into it.
    EXPECT_EQ (jsonOf (rig.p.settings.getProperty (id_lastBeat)), jsonOf (rig.box)) << "leaving keeps the box as the template";
    EXPECT_FALSE (rig.p.settings.getProperty (id_lastBeat)[id_data].getDynamicObject() == loaded.getDynamicObject())
        << "as a copy";
    EXPECT_FALSE (e.editEnabled);

    rig.show();
    EXPECT_NE (e.modalSubscription, -1) << "showing subscribes again";
}

TEST (BeatBoxEditor, TheCursorFollowsThePreviewPosition)
{
    BeatRig rig;
    auto& e = rig.editor;
    PosInfo at { 1.25 }; // step 5 of the 16
    PosInfoEvents2::publish (at);
    // Publishing stores the position, and the timer turns it into cursorX and asks for a repaint.
    // It is called by hand so that the test need not wait for it.
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.cursorX, BeatBoxEditor::gridX + 5.0f * 24.0f + 0.5f + 29.0f);
    EXPECT_TRUE (e.repaintPending);

    rig.paint();
    EXPECT_FALSE (e.repaintPending);
    // The player is not running in this test, so painting sends the cursor back to the left edge
    // in spite of the position published before.
    EXPECT_FLOAT_EQ (e.cursorX, 39.0f) << "without a preview the cursor rests at the grid's left edge";
}

// A click on Play takes the focus out of the text fields (it went to the first of them, the
// beat's name), so the next key typed renames nothing; the same for a click on the grid.
TEST (BeatBoxEditorOnScreen, AClickOnPlayOrTheGridLeavesNoFocusInTheName)
{
    // Keyboard focus needs a window that is really shown. Elsewhere the test ends here without
    // checking anything.
    if (! velmor::test::onOwnDisplay())
        return;

    struct Row
    {
        const char* what;
        bool nameHadTheFocus;
        bool onPlay;
    };

    const std::vector<Row> rows {
        { "Play, the focus nowhere before", false, true },
        { "Play, the focus in the name before", true, true },
        { "a grid cell, the focus in the name before", true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        BeatRig rig;
        auto& e = rig.editor;
        // Declared after the rig and so destroyed before it: the window lets go of the editor
        // while the editor still exists.
        juce::Component window;
        window.setSize (e.getWidth(), e.getHeight());
        window.addAndMakeVisible (e);
        window.addToDesktop (0);
        window.setVisible (true);
        // The window appears only once the display's messages have been handled, and without its
        // peer no event could be delivered.
        ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));

        if (row.nameHadTheFocus)
        {
            // The focus is asked for again on every turn of the loop, since a window that has just
            // appeared may not be given it at once.
            ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { e.nameField.grabKeyboardFocus(); return e.nameField.hasKeyboardFocus (false); }));
        }

        // A real press and release through the window's peer, as X delivers them.
        const auto at = row.onPlay ? window.getLocalPoint (&e.playButton, e.playButton.getLocalBounds().getCentre().toFloat())
                                   : juce::Point<float> (e.gridLeft() + 0.5f * e.cellWidth, BeatBoxEditor::gridY + 6.0f);
        auto* peer = window.getPeer();
        const auto now = juce::Time::getMillisecondCounter();
        // The left button is down in this event and up in the next, at the same place and 10 ms
        // later, which makes one click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, now + 10);
        // Also shows that the click arrived where it was meant to: on Play it starts the preview,
        // on a grid cell it does not.
        EXPECT_EQ (rig.p.beatTestPlayer.playing, row.onPlay);
        // With true, a child of the field that holds the focus counts as well.
        EXPECT_FALSE (e.nameField.hasKeyboardFocus (true));

        // A typed letter reaches the name field at once, if it has the focus.
        peer->handleKeyPress (juce::KeyPress ('x', 0, 'x'));
        EXPECT_EQ (e.nameField.getText(), "Beat");

        // Stopped before the editor leaves its window, so the next row starts with no preview
        // running.
        if (rig.p.beatTestPlayer.playing)
            e.stopPlaying();

        window.removeFromDesktop();
    }
}

//==============================================================================
// The grid and the mouse.

TEST (BeatBoxGrid, ClicksHitRowsStepsAndPads)
{
    BeatRig rig (R"({"s": 16, "g": [{"d": []}, {"d": []}]})");
    auto& e = rig.editor;
    // A step has two cells, velocity then timing, so step 15 is read at index 30.
    const auto cell = [&] (int row, int step) { return (int) e.notesTable[row][2 * step]; };

    struct Case { const char* what; float x, y; int row, step; };

    // Rows are 12 pixels high from y = 82, so 93 is the last pixel of row 0 and 94 the first of
    // row 1. Steps are 24 pixels wide from x = 39, so 62 is still step 0, 63 is step 1, and 422 =
    // 39 + 383 is the last pixel of step 15.
    const Case cases[] {
        { "the top of row 0", 62.0f, 82.0f, 0, 0 },   { "its bottom, the next step", 63.0f, 93.0f, 0, 1 },
        { "row 1 begins", 62.0f, 94.0f, 1, 0 },       { "the first pixel of the steps", 39.0f, 100.0f, 1, 0 },
        { "the last step", 422.0f, 84.0f, 0, 15 },
    };

    for (const auto& c : cases)
    {
        // A full second makes both clicks slow ones, so the first fills the cell and the second
        // empties it. Quick ones would go on to the next velocity.
        rig.clock += 1000;
        rig.click (c.x, c.y);
        EXPECT_EQ (cell (c.row, c.step), 100) << c.what;
        rig.clock += 1000;
        rig.click (c.x, c.y);
        EXPECT_EQ (cell (c.row, c.step), 0) << c.what;
    }

    const auto untouched = jsonOf (rig.data());

    // Points just outside: left of the steps, above row 0, below row 1 (82 + 2 * 12 = 106),
    // between the steps and the mute pad, and right of the solo pad.
    for (const auto& [x, y] : std::initializer_list<std::pair<float, float>> { { 38.0f, 84.0f }, { 100.0f, 81.0f }, { 100.0f, 106.0f },
                                                                              { 427.0f, 84.0f }, { 460.0f, 84.0f } })
    {
        rig.clock += 1000;
        rig.click (x, y);
    }

    EXPECT_EQ (jsonOf (rig.data()), untouched) << "x 38, rows past the last and the gaps hit nothing";

    rig.click (25.0f, 95.0f);
    EXPECT_EQ (e.selectedTrack, 1);
    EXPECT_TRUE (e.noteCombo.isVisible());
    rig.click (25.0f, 95.0f);
    EXPECT_EQ (e.selectedTrack, -1) << "a second click deselects";
    EXPECT_FALSE (e.noteCombo.isVisible());

    // The mute pads lie around x = 435 and the solo pads around 447. A track is never both after a
    // click, as setting one clears the other.
    rig.click (435.0f, 84.0f);
    EXPECT_TRUE ((bool) rig.track (0)[id_mu]);
    rig.click (447.0f, 84.0f);
    EXPECT_TRUE ((bool) rig.track (0)[id_so]);
    EXPECT_FALSE ((bool) rig.track (0)[id_mu]) << "soloing clears the mute";
    rig.click (435.0f, 84.0f);
    EXPECT_FALSE ((bool) rig.track (0)[id_so]) << "muting clears the solo";
}

TEST (BeatBoxGrid, QuickClicksStepThroughTheClickVelocities)
{
    BeatRig rig (R"({"g": [{"d": [100]}]})");
    const auto cell = [&] { return (int) rig.editor.notesTable[0][2]; };
    const auto& s = rig.p.settings;
    // Taken from the settings, so the expected cycle follows the configured velocities.
    const int click1 = s[id_click1], click2 = s[id_click2], click3 = s[id_click3];

    struct Step { int afterMs; int expected; };

    // A click up to 500 ms after the last one on the same cell is quick and moves on: click1,
    // click2, click3, empty, click1. At 501 ms it is slow and looks only at whether the cell holds
    // a hit, so the velocity left by the step before decides the outcome.
    const Step steps[] {
        { 1000, click1 }, { 100, click2 }, { 500, click3 }, { 10, 0 }, { 10, click1 }, // quick clicks cycle
        { 501, 0 },                                                                    // a slow click on a hit empties it
        { 1000, click1 },                                                              // and on an empty cell fills it
    };

    for (const auto& step : steps)
    {
        rig.clock += step.afterMs;
        rig.clickCell (0, 1);
        EXPECT_EQ (cell(), step.expected) << step.afterMs;
    }

    rig.clock += 1000;
    rig.clickCell (0, 0);
    EXPECT_EQ ((int) rig.editor.notesTable[0][0], 0) << "a click on a hit empties it";

    // A quick click on another cell starts its own cycle.
    rig.clock += 10;
    rig.clickCell (0, 3);
    EXPECT_EQ ((int) rig.editor.notesTable[0][6], click1);
}

TEST (BeatBoxGrid, AToggledRowIsReencoded)
{
    // A stored value above 127 is a run of empty cells, 127 + n for n of them, so 128 is one and
    // 129 is two. The two 128s of the input come back as a single 129 once the row is stored
    // again.
    BeatRig rig (R"({"g": [{"d": [100, 128, 128, 127, 128, 55]}]})");
    rig.clickCell (0, 2); // step 2 (cell 4): empty, filled with click1
    rig.clock += 1000;
    rig.clickCell (0, 2); // and emptied again

    EXPECT_EQ (jsonOf (rig.track (0)[id_d]), jsonOf (parseJson ("[100, 129, 127, 128, 55]")))
        << "cells 100, 0, 0, 127, 0, 55: runs of empty cells, the timing cells kept, nothing after the last";

    rig.clock += 1000;
    // Emptying step 0 joins its cell to the two empty ones after it: three in a row, stored as
    // 130. The 127 and the 55 stay, since they are timing cells.
    rig.clickCell (0, 0);
    EXPECT_EQ (jsonOf (rig.track (0)[id_d]), jsonOf (parseJson ("[130, 127, 128, 55]")));
}

TEST (BeatBoxGrid, TheTrackPanelShowsTheTrackAndFollowsTheGrid)
{
    BeatRig rig (R"({"g": [{"n": 38, "v": 80, "e": 5, "u": 6, "w": 7, "sv": 90, "f": -20, "st": 2, "na": "Snare", "d": []}, {}]})");
    auto& e = rig.editor;
    e.selectTrack (0, false);

    EXPECT_EQ (e.trackVelocity.getText(), "80");
    EXPECT_EQ (e.trackHumVel.getText(), "5");
    EXPECT_EQ (e.trackHumTime.getText(), "6");
    EXPECT_EQ (e.trackSwing.getText(), "7");
    EXPECT_EQ (e.trackSwingVel.getText(), "90");
    EXPECT_EQ (e.trackShift.getText(), "-20");
    EXPECT_EQ (e.trackName.getText(), "Snare");
    EXPECT_EQ (e.trackSwingStepCombo.label, "2");
    EXPECT_EQ (e.trackPanelTop, 2 * 12 + 90);
    // The controls are placed relative to the panel, so they move down with it when a track is
    // added.
    EXPECT_EQ (e.noteCombo.getY(), e.trackPanelTop + 3);
    EXPECT_EQ (e.trackVelocity.getY(), e.trackPanelTop + 35);

    e.selectTrack (0, true);
    EXPECT_EQ (e.selectedTrack, 0) << "forced, a selection stays";

    e.selectTrack (1, false);
    // The second track is an empty object, so the fields have to fall back to defaults and not
    // keep the values of the track shown before.
    EXPECT_EQ (e.trackVelocity.getText(), "100") << "defaults for a bare track";
    EXPECT_EQ (e.trackSwing.getText(), "-1");
    EXPECT_EQ (e.trackSwingStepCombo.label, "1");

    struct Case { int tracks, placement; };

    // The panel sinks by 12 pixels a track, and the popups' placement changes with it: between 18
    // and 19 tracks its top goes from 306 to 318, between 25 and 26 from 390 to 402. The count is
    // set directly, as only the layout is under test.
    for (const auto& c : { Case { 18, 2 }, Case { 19, 1 }, Case { 25, 1 }, Case { 26, 0 } })
    {
        e.trackCount = c.tracks;
        e.recalcEditOffset();
        EXPECT_EQ (e.noteCombo.popupPosition, c.placement) << c.tracks;
        EXPECT_EQ (e.trackSwingStepCombo.popupPosition, c.placement) << c.tracks;
    }
}

// Tracks stored in the older text form ("2480000000": note 0x24, step mask 0x80000000) become
// track objects when the box is opened, so that every edit of them is stored. An edit that
// the model cannot take (a track that is neither) does not stay on the screen either.
TEST (BeatBoxGrid, EditsOfTracksInTheOlderTextFormAreStored)
{
    struct Case
    {
        const char* what;
        std::function<void (BeatRig&)> edit;
        std::function<void (BeatRig&)> check;
    };

    // Decodes the stored steps afresh, so a check sees what was saved and not what the editor's
    // table shows.
    const auto cellsOf = [] (const juce::var& track)
    {
        std::array<int, BeatFormat::cellsPerRow> cells {};
        BeatFormat::decodeStepData (track[id_d], cells.data(), BeatFormat::cellsPerRow);
        return cells;
    };

    // In the text, 0x24 is note 36. The mask has its highest bit set, bit 31, which is step 31 and
    // so cell 62, with a velocity of 100.
    const Case cases[] {
        { "opened: the text track is an object of its note and steps", [] (BeatRig&) {},
          [&] (BeatRig& rig)
          {
              ASSERT_TRUE (rig.track (0).isObject());
              EXPECT_EQ ((int) rig.track (0)[id_n], 36);
              EXPECT_EQ (cellsOf (rig.track (0))[62], 100) << "step 31";
              EXPECT_EQ (cellsOf (rig.track (0))[0], 0);
              EXPECT_EQ ((int) rig.editor.notesTable[0][62], 100);
          } },
        { "a step clicked", [] (BeatRig& rig) { rig.clickCell (0, 0); },
          [&] (BeatRig& rig)
          {
              EXPECT_EQ (cellsOf (rig.track (0))[0], (int) rig.p.settings[id_click1]);
              EXPECT_EQ (cellsOf (rig.track (0))[62], 100);
          } },
        { "muted", [] (BeatRig& rig) { rig.click (435.0f, 84.0f); },
          [] (BeatRig& rig) { EXPECT_TRUE ((bool) rig.track (0)[id_mu]); } },
        { "soloed", [] (BeatRig& rig) { rig.click (447.0f, 84.0f); },
          [] (BeatRig& rig) { EXPECT_TRUE ((bool) rig.track (0)[id_so]); } },
        { "another note", [] (BeatRig& rig) { rig.editor.selectTrack (0, true); rig.editor.noteCombo.onChange (40); },
          [] (BeatRig& rig) { EXPECT_EQ ((int) rig.track (0)[id_n], 40); } },
        { "a step clicked on a track that is no object: not shown", [] (BeatRig& rig) { rig.clickCell (1, 0); },
          [] (BeatRig& rig)
          {
              // The second track is the number 7, which cannot hold steps. The click must leave
              // the table empty as well as the data, or the screen would show a hit that is not
              // stored.
              EXPECT_EQ ((int) rig.editor.notesTable[1][0], 0);
              EXPECT_EQ ((int) rig.track (1), 7);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new rig for each case, so that no edit is seen by the next one.
        BeatRig rig (R"({"g": ["2480000000", 7]})");
        rig.clock += 1000;
        c.edit (rig);
        c.check (rig);
    }
}

TEST (BeatBoxGrid, PaintsTracksPadsAndTheCounter)
{
    // 32 tracks; track 0 plain, 1 muted, 2 soloed, 3 with its own colour, 4 with a colour the palette lacks.
    juce::String tracks;

    for (int t = 0; t < 32; ++t)
    {
        const juce::String extra = t == 1 ? R"("mu": true, )" : t == 2 ? R"("so": true, )" : t == 3 ? R"("l": 9, )"
                                 : t == 4 ? R"("l": 77, )" : "";
        // The steps decode to 127, an empty timing cell and 64: a full hit on step 0, a half one
        // on step 1 and nothing after them.
        tracks << (t > 0 ? ", " : "") << "{" << extra << R"("n": )" << (36 + t) << R"(, "d": [127, 128, 64]})";
    }

    BeatRig rig (R"({"s": 32, "g": [)" + tracks + "]}");
    auto& e = rig.editor;
    e.selectTrack (5, false);
    auto image = rig.paint();

    // Samples five pixels into a cell, clear of its borders. With 32 steps a cell is 12 pixels
    // wide, as high as a row.
    const auto noteAt = [&] (int row, int step) { return image.getPixelAt (40 + step * 12 + 5, 83 + row * 12 + 5); };
    const auto palette = [] (int index) { return kv::GridColors::colors[(size_t) index].argb; };

    // The automatic colour comes from the note: 38 % 16 + 1 = 7. The 1 added keeps it from being
    // entry 0.
    EXPECT_EQ (noteAt (2, 0), palette ((38 % 16) + 1)) << "the soloed track in its note's colour";
    EXPECT_EQ (noteAt (0, 0), juce::Colours::grey) << "another track is soloed";
    EXPECT_EQ (noteAt (1, 0), juce::Colours::grey) << "muted";
    EXPECT_EQ (e.trackColourIndex (3), 9);
    // Track 4 has note 40, so its automatic colour is 40 % 16 + 1 = 9, the same index that track 3
    // has as its own.
    EXPECT_EQ (e.trackColourIndex (4), ((40 % 16) + 1)) << "a colour outside the palette is drawn as the automatic one";
    EXPECT_EQ (image.getPixelAt (436, 83 + 1 * 12 + 5), juce::Colour (0xffe92f10u)) << "mute pad";
    // Track 0 is not muted itself. Its pad takes the darker red because the solo on track 2
    // silences it.
    EXPECT_EQ (image.getPixelAt (436, 83 + 0 * 12 + 5), juce::Colour (0xff6d362du)) << "silenced by the solo";
    EXPECT_EQ (image.getPixelAt (448, 83 + 2 * 12 + 5), juce::Colour (0xff2caf17u)) << "solo pad";
    EXPECT_EQ (image.getPixelAt (28, 83 + 5 * 12 + 5), juce::Colours::orange) << "the selected track's pad";
    EXPECT_EQ (e.trackPanelTop, 32 * 12 + 90);
    EXPECT_EQ (image.getPixelAt (200, e.trackPanelTop + 50), juce::Colour (0xff222121u)) << "the track panel";

    // Silent no more: the half-velocity cell of an unsilenced track is drawn at half opacity.
    rig.track (2).getDynamicObject()->setProperty (id_so, false);
    image = rig.paint();
    EXPECT_EQ (noteAt (0, 0), palette ((36 % 16) + 1));
    const auto half = 64.0f / 127.0f;
    // The hit's opacity is 64 / 127, about 0.504, drawn over a shading of 0x33 / 0xff = 0.2.
    // Together they give 0.504 + 0.2 * 0.496, about 0.603.
    EXPECT_NEAR (noteAt (0, 1).getFloatAlpha(), half + 0.2f * (1.0f - half), 0.01f) << "over the shading";
    EXPECT_EQ (noteAt (0, 2), juce::Colour (0x33000000u)) << "an empty step shows the shading";
}

} // namespace
