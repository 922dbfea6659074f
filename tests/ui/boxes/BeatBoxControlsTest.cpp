/*
 * Operates the beat box editor's fields, drop-downs and buttons and checks what they write to the
 * box's JSON, to the settings and to the preview player. BeatRig joins a processor, an editor and
 * one box; data() and track() give the stored beat, so a test works a control and then reads the
 * key behind it. Handlers are mostly called directly, which also runs them when the button is
 * disabled. Dialog requests are caught by a recorder and no dialog is needed. The last test sets
 * the edits against a reader on a second thread that holds sampleLock while it reads.
 */
#include "BeatBoxTestSupport.h"

#include "ui/resources/Mui.h"

#include "../main/MainScreenFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
using velmor::test::BeatRig;
using velmor::test::GridEventRecorder;
using velmor::test::ModalRecorder;
using velmor::test::parseJson;

using velmor::test::jsonOf;

//==============================================================================
// Beat and track values.

TEST (BeatBoxControls, NumberFieldsHoldTheirValuesToTheirRanges)
{
    BeatRig rig;
    auto& e = rig.editor;
    e.selectTrack (0, false);

    struct Case { juce::TextEditor* field; bool onBeat; juce::Identifier key; const char* typed; int stored; const char* shown; };

    // Typed text is turned into a number, held to the field's range, stored and written back, so
    // the stored value and the shown text agree. Track velocity and track swing go down to -1, so
    // "-5" gives -1, while the beat's own swing stops at 0 and turns "-1" into 0. Empty text and
    // "abc" count as 0.
    const Case cases[] {
        { &e.trackVelocity, false, id_v, "250", 200, "200" },  { &e.trackVelocity, false, id_v, "-5", -1, "-1" },
        { &e.trackVelocity, false, id_v, "", 0, "0" },         { &e.trackVelocity, false, id_v, "150", 150, "150" },
        { &e.trackHumVel, false, id_e, "0", 0, "0" },          { &e.trackHumVel, false, id_e, "-3", 0, "0" },
        { &e.trackHumTime, false, id_u, "101", 100, "100" },   { &e.trackSwing, false, id_w, "-9", -1, "-1" },
        { &e.trackSwingVel, false, id_sv, "999", 200, "200" }, { &e.trackShift, false, id_f, "-150", -100, "-100" },
        { &e.trackShift, false, id_f, "-99", -99, "-99" },     { &e.trackShift, false, id_f, "100", 100, "100" },
        { &e.trackShift, false, id_f, "abc", 0, "0" },         { &e.beatVelocity, true, id_v, "201", 200, "200" },
        { &e.beatSwing, true, id_w, "-1", 0, "0" },            { &e.beatSwingVel, true, id_sv, "50", 50, "50" },
    };

    for (const auto& c : cases)
    {
        BeatRig::type (*c.field, c.typed);
        const auto target = c.onBeat ? rig.data() : rig.track (0);
        EXPECT_EQ ((int) target[c.key], c.stored) << c.key.toString() << " " << c.typed;
        EXPECT_EQ (c.field->getText(), c.shown) << c.key.toString() << " " << c.typed;
    }

    BeatRig::type (e.trackVelocity, "-");
    EXPECT_EQ (e.trackVelocity.getText(), "-") << "a minus sign waits for its digits";
    BeatRig::type (e.trackName, "A long track name");
    EXPECT_EQ (rig.track (0)[id_na].toString(), "A long track name") << "no limit";

    // Until a box is shown only the beat velocity field acts; without a selected track no track field does.
    ZBAudioProcessor p;
    // This second editor is given the box without showing it. Its swing field leaves "w" at the 0
    // stored by the last swing case above, while its velocity field replaces the 200 left there by
    // 40.
    BeatBoxEditor fresh (p);
    fresh.box = rig.box;
    BeatRig::type (fresh.beatSwing, "40");
    EXPECT_EQ ((int) rig.data()[id_w], 0);
    BeatRig::type (fresh.beatVelocity, "40");
    EXPECT_EQ ((int) rig.data()[id_v], 40);

    // Track 0 is selected already, so a second unforced call deselects it. The "40" then has no
    // track to go to, and "e" keeps the 0 from the cases above.
    e.selectTrack (0, false);
    BeatRig::type (e.trackHumVel, "40");
    EXPECT_EQ ((int) rig.track (0)[id_e], 0);
}

TEST (BeatBoxControls, DropDownsWriteTheirKeys)
{
    BeatRig rig;
    auto& e = rig.editor;
    e.selectTrack (1, false);

    // The beat has no "q" and counts as 16, so choosing 16 is no change and must not add the key.
    // Choosing 8 does.
    e.quantisationCombo.select (16, true);
    EXPECT_FALSE (rig.data().getDynamicObject()->hasProperty (id_q)) << "the quantisation it has already";
    e.quantisationCombo.select (8, true);
    EXPECT_EQ ((int) rig.data()[id_q], 8);

    e.stepsCombo.select (24, true);
    EXPECT_EQ ((int) rig.data()[id_s], 24);
    // The steps share a width of 384 pixels: 24 steps get 16 each, as 16 steps get 24.
    EXPECT_FLOAT_EQ (e.cellWidth, 16.0f);

    e.beatSwingStepCombo.select (2, true);
    EXPECT_EQ ((int) rig.data()[id_st], 2);
    e.trackSwingStepCombo.select (-1, true);
    EXPECT_EQ ((int) rig.track (1)[id_st], -1);
    e.noteCombo.select (60, true);
    EXPECT_EQ ((int) rig.track (1)[id_n], 60);
}

TEST (BeatBoxControls, NoteButtonsStepAndAudition)
{
    BeatRig rig (R"({"g": [{"n": 127, "d": []}]})");
    auto& e = rig.editor;
    e.selectTrack (0, false);
    auto& notes = rig.p.beatTestPlayer.buffer.notes;

    e.nextNoteButton.onMouseDown();
    EXPECT_EQ ((int) rig.track (0)[id_n], 0) << "after 127 comes 0";
    // The label is the number, a space and the note's name. Only the part before the first space
    // is compared, so the test does not depend on the key map's names.
    EXPECT_EQ (e.noteCombo.label.upToFirstOccurrenceOf (" ", false, false), "0");
    ASSERT_EQ (notes.size(), 2u) << "the new note is auditioned";
    EXPECT_EQ (notes[0].note, 0);
    // The velocity is checked as a range of 80 to 109, not as one fixed number.
    EXPECT_TRUE (notes[0].velocity >= 80 && notes[0].velocity <= 109);

    e.prevNoteButton.onMouseDown();
    EXPECT_EQ ((int) rig.track (0)[id_n], 127) << "before 0 comes 127";

    // The same type: the next note of the group's key map with the type of this one.
    const auto& types = rig.p.midiMappings.groupNoteTypes[0];
    int typed = -1, untyped = -1;

    for (int n = 0; n < 128; ++n)
    {
        // The note has to share its type with at least one other. Were it the only one, stepping
        // by type would come back to it, and the check for a different note would fail.
        if (typed == -1 && types[(size_t) n] != 0 && std::count (types.begin(), types.end(), types[(size_t) n]) > 1)
            typed = n;

        if (untyped == -1 && types[(size_t) n] == 0)
            untyped = n;
    }

    ASSERT_NE (typed, -1);
    ASSERT_NE (untyped, -1);

    // Written straight into the track, past the drop-down, so no audition is added and the button
    // has to start from the stored note.
    rig.track (0).getDynamicObject()->setProperty (id_n, typed);
    e.nextNoteTypeButton.onMouseDown();
    const int next = rig.track (0)[id_n];
    EXPECT_NE (next, typed);
    EXPECT_EQ (types[(size_t) next], types[(size_t) typed]);
    e.prevNoteTypeButton.onMouseDown();
    EXPECT_EQ ((int) rig.track (0)[id_n], typed) << "and back";

    // One audition adds two entries to the buffer, so a growth of exactly two means that the note
    // was played once.
    const auto auditions = notes.size();
    rig.track (0).getDynamicObject()->setProperty (id_n, untyped);
    e.nextNoteTypeButton.onMouseDown();
    EXPECT_EQ ((int) rig.track (0)[id_n], untyped) << "a note without a type stays";
    EXPECT_EQ (notes.size(), auditions + 2) << "and is auditioned all the same";

    // Group 0 has no key map: no type, and no lookup of another group's map.
    BeatRig groupZero (R"({"g": [{"n": 36, "d": []}]})", 0);
    groupZero.editor.selectTrack (0, false);
    groupZero.editor.nextNoteTypeButton.onMouseDown();
    EXPECT_EQ ((int) groupZero.track (0)[id_n], 36);

    // A note outside 0 to 127 steps into the range.
    rig.track (0).getDynamicObject()->setProperty (id_n, 300);
    e.nextNoteButton.onMouseDown();
    EXPECT_EQ ((int) rig.track (0)[id_n], 0);
    // Stepping by type differs from the plain step. -4 has no place in a table of 128 types, so it
    // stays, as a note without a type does, while 300 above went to 0.
    rig.track (0).getDynamicObject()->setProperty (id_n, -4);
    e.nextNoteTypeButton.onMouseDown();
    EXPECT_EQ ((int) rig.track (0)[id_n], -4);
}

TEST (BeatBoxControls, TracksAreAddedClearedAndRemovedWithinTheLimits)
{
    // The second track has no "n" and counts as note 36, which the second add below relies on.
    BeatRig rig (R"({"g": [{"n": 38, "d": [100]}, {"d": [100]}]})");
    auto& e = rig.editor;
    const auto count = [&] { return rig.data()[id_g].size(); };

    e.selectTrack (0, false);
    e.addTrackButton.onClick();
    EXPECT_EQ (count(), 3);
    EXPECT_EQ (jsonOf (rig.track (1)), jsonOf (parseJson (R"({"d": [], "n": 38})"))) << "after note 38 the new track copies it";
    EXPECT_EQ (e.selectedTrack, 1);
    // Rows are 12 pixels high and the panel starts 90 pixels below their total: three tracks give
    // 126.
    EXPECT_EQ (e.trackPanelTop, 3 * 12 + 90);

    // The insertion at index 1 moved the track without a note to index 2. A track added after it
    // therefore lands at 3.
    e.selectTrack (2, false);
    e.addTrackButton.onClick();
    EXPECT_EQ (jsonOf (rig.track (3)), jsonOf (parseJson (R"({"d": []})"))) << "after note 36 only empty steps";

    e.selectTrack (0, false);
    e.clearTrackButton.onClick();
    EXPECT_EQ (rig.track (0)[id_d].size(), 0);
    // The editor keeps its own decoded table beside the stored steps, and both have to be emptied.
    EXPECT_EQ ((int) e.notesTable[0][0], 0);

    // Removing the last track selects the new last one; a middle track keeps the index.
    e.selectTrack (3, false);
    e.removeTrackButton.onClick();
    EXPECT_EQ (count(), 3);
    EXPECT_EQ (e.selectedTrack, 2);
    e.selectTrack (1, false);
    e.removeTrackButton.onClick();
    EXPECT_EQ (count(), 2);
    EXPECT_EQ (e.selectedTrack, 1);
    e.removeTrackButton.onClick();
    EXPECT_EQ (count(), 1);
    EXPECT_TRUE (e.removeTrackButton.disabled) << "one track is left";
    // Calling onClick goes past the disabled flag, so the handler itself has to refuse to remove
    // the last track. The add at 32 tracks below is the same case at the other end.
    e.removeTrackButton.onClick();
    EXPECT_EQ (count(), 1) << "the last track stays";

    // One track is left, so 31 adds reach the limit of 32 exactly.
    for (int i = 1; i < 32; ++i)
        e.addTrackButton.onClick();

    EXPECT_EQ (count(), 32);
    EXPECT_TRUE (e.addTrackButton.disabled);
    EXPECT_FALSE (e.removeTrackButton.disabled);
    e.addTrackButton.onClick();
    EXPECT_EQ (count(), 32);
}

// The grid shows 32 tracks at most, after an add or a remove too, as when the box was opened.
TEST (BeatBoxControls, TheTrackCountStaysWithinTheGridAfterAnAddOrARemove)
{
    // stored is the number of tracks in the box's data, counted the number the editor works with,
    // at most 32. Removing one of 40 leaves 39 stored and 32 counted; removing one of 33 leaves 32
    // for both.
    struct Case
    {
        const char* what;
        int tracks;
        bool add;
        int selected;
        int stored, counted;
    };

    const Case cases[] {
        { "40 tracks, one removed", 40, false, 0, 39, 32 },
        { "33 tracks, one removed", 33, false, 5, 32, 32 },
        { "5 tracks, the last removed", 5, false, 4, 4, 4 },
        { "5 tracks, one added", 5, true, 0, 6, 6 },
        { "31 tracks, one added", 31, true, 30, 32, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray tracks;

        for (int i = 0; i < c.tracks; ++i)
            tracks.add (R"({"d": [100]})");

        BeatRig rig ("{\"g\": [" + tracks.joinIntoString (", ") + "]}");
        auto& e = rig.editor;
        ASSERT_EQ (e.trackCount, std::min (c.tracks, BeatBoxEditor::maxTracks));

        e.selectTrack (c.selected, false);
        (c.add ? e.addTrackButton : e.removeTrackButton).onClick();
        EXPECT_EQ (rig.data()[id_g].size(), c.stored);
        EXPECT_EQ (e.trackCount, c.counted);
        EXPECT_EQ (e.trackPanelTop, c.counted * 12 + 90) << "the track panel lies below the rows shown";
        // The button follows the counted tracks: with 39 stored the count is 32 and adding stays
        // disabled, while 6 leaves it enabled.
        EXPECT_EQ (e.addTrackButton.disabled, c.counted >= BeatBoxEditor::maxTracks);
    }
}

TEST (BeatBoxControls, BoxControlsWriteTheBoxAndTheTemplate)
{
    BeatRig rig;
    auto& e = rig.editor;
    GridEventRecorder redraws (rig.p.context);
    // A juce::var shares its object when copied, so this handle sees later writes to the template.
    // The checks below rely on the editor changing that object in place.
    const auto lastBeat = rig.p.settings.getProperty (id_lastBeat);

    // Twelve characters are kept, spaces included, and the cut text goes to the field, the box,
    // the template and the grid model alike.
    BeatRig::type (e.nameField, "A name too long");
    EXPECT_EQ (e.nameField.getText(), "A name too l");
    EXPECT_EQ (rig.box[id_name].toString(), "A name too l");
    EXPECT_EQ (lastBeat[id_name].toString(), "A name too l");
    EXPECT_EQ (rig.p.context.launchpadData.getBox (5).beatName, "A name too l") << "the grid model re-read the page";
    EXPECT_TRUE (redraws.events.empty()) << "a new name publishes no redraw";

    e.colourPicker.select (14, true);
    EXPECT_EQ ((int) rig.box[id_color], 14);
    EXPECT_EQ ((int) lastBeat[id_color], 14);
    ASSERT_EQ (redraws.events.size(), 1u);
    EXPECT_EQ (redraws.events[0][0], (int) LaunchpadEvent::modelChanged);

    // A box without "loop" counts as looping, so the first click switches it off. Unlike a new
    // name this publishes a redraw, the second after the one for the colour.
    e.loopCheckbox.onClick();
    EXPECT_FALSE ((bool) rig.box[id_loop]);
    EXPECT_FALSE ((bool) lastBeat[id_loop]);
    EXPECT_FALSE (e.loopCheckbox.selected);
    EXPECT_EQ (redraws.events.size(), 2u);
}

//==============================================================================
// Save, load, import and the preview.

TEST (BeatBoxControls, SaveSendsTheCompactBeatWithItsKeyMapAfterTheGroup)
{
    // The beat spells out 32 steps and velocity 100, which are defaults, so that the checks below
    // can see them dropped from what is sent.
    BeatRig rig (R"({"y": "Mine", "s": 32, "q": 16, "g": [{"n": 36, "v": 100, "d": [100]}]})", 4);
    ModalRecorder recorder (rig.p.context);
    rig.editor.playButton.onClick();
    ASSERT_TRUE (rig.p.beatTestPlayer.playing);

    rig.editor.saveButton.onClick();

    EXPECT_FALSE (rig.p.beatTestPlayer.playing) << "the preview stops first";
    EXPECT_EQ (rig.editor.playButton.icon, juce::String (kv::Mui::_play_arrow));
    // The recorder notes the write of the "beatGroup" setting as -1, with the group as its
    // payload. Coming first, the setting already holds the new group when the dialog event
    // arrives.
    ASSERT_EQ (recorder.types, (std::vector<int> { -1, (int) ModalTypes::saveBeatShow })) << "\"beatGroup\" first";
    EXPECT_EQ ((int) recorder.payloads[0], 4);

    const auto sent = recorder.payloads[1];
    const auto keyMap = rig.p.midiMappings.getKeyMapByGroupNo (4);
    EXPECT_TRUE (sent[id_m].isString());
    EXPECT_EQ (sent[id_m].toString(), keyMap[id_id].toString());
    EXPECT_EQ (sent[id_y].toString(), "Mine");
    EXPECT_FALSE (sent.getDynamicObject()->hasProperty (id_s)) << "defaults are left out";
    EXPECT_FALSE (sent[id_g][0].getDynamicObject()->hasProperty (id_v));
    // Two different objects show that the defaults were taken out of a copy. Stripped in place,
    // the box would lose its own "s" and "v".
    EXPECT_NE (sent.getDynamicObject(), rig.data().getDynamicObject()) << "a copy is sent";

    // Group 0 has no key map: "1".
    BeatRig groupZero (BeatRig::fourTracks, 0);
    ModalRecorder zero (groupZero.p.context);
    groupZero.editor.saveButton.onClick();
    ASSERT_EQ (zero.payloads.size(), 2u);
    EXPECT_EQ (zero.payloads[1][id_m].toString(), "1");
}

TEST (BeatBoxControls, LoadAndImportPostTheirRequests)
{
    BeatRig rig (BeatRig::fourTracks, 2);
    ModalRecorder recorder (rig.p.context);

    rig.editor.loadButton.onClick();
    EXPECT_EQ (recorder.types, (std::vector<int> { -1, (int) ModalTypes::loadBeatShow }));
    EXPECT_TRUE (rig.editor.positionFrozen.load()) << "frozen until the dialog closes";

    // Emptied so that the import is seen alone: it posts one event and, unlike load and save, does
    // not write "beatGroup" first.
    recorder.types.clear();
    recorder.payloads.clear();
    rig.editor.importButton.onClick();
    ASSERT_EQ (recorder.types, (std::vector<int> { (int) ModalTypes::textModalShow }));

    const auto text = recorder.payloads[0].toString();
    EXPECT_TRUE (text.contains ("\n")) << "multi-line JSON";
    const auto shown = parseJson (text);
    EXPECT_EQ ((int) shown[id_group], 2);
    EXPECT_EQ (shown[id_name].toString(), "Beat");
    // Passes when "s" is absent or holds another count; a written default of 32 fails.
    EXPECT_FALSE (shown[id_data].getDynamicObject()->hasProperty (id_s) && (int) shown[id_data][id_s] == 32);
    EXPECT_EQ ((int) rig.data()[id_s], 16) << "the box keeps its full beat";
    EXPECT_EQ (shown[id_data][id_g].size(), 4);
}

TEST (BeatBoxControls, PlayStartsAndStopsThePreviewAndLocksTheTrackCount)
{
    BeatRig rig (R"({"q": 32, "g": [{"d": [100]}, {"d": []}]})", 3);
    auto& e = rig.editor;
    auto& player = rig.p.beatTestPlayer;
    rig.p.settings.setProperty (id_bpm, 120.0, nullptr);
    e.selectTrack (0, false);

    e.playButton.onClick();
    EXPECT_TRUE (player.playing);
    EXPECT_EQ (player.tempo, 120);
    EXPECT_EQ (player.buffer.group, 3);
    EXPECT_EQ (player.buffer.quantisation, 32);
    // A quantisation of 32 makes 32 * 0.25 = 8 steps to a beat, so a block advances by eight times
    // its length in beats.
    EXPECT_DOUBLE_EQ (player.buffer.stepsPerBlock, 32 * 0.25 * player.buffer.beatsPerBlock);
    EXPECT_EQ (e.playButton.icon, juce::String (kv::Mui::_stop));
    // Neither the number of tracks nor the number of steps can be changed while the preview plays.
    EXPECT_TRUE (e.addTrackButton.disabled);
    EXPECT_TRUE (e.removeTrackButton.disabled);
    EXPECT_TRUE (e.stepsCombo.disabled);

    // Sent as a mouse event because the disabled flag is checked there; a direct onClick would run
    // the handler.
    e.addTrackButton.mouseUp (velmor::test::mouseAt (e.addTrackButton, 2, 2));
    EXPECT_EQ (rig.data()[id_g].size(), 2) << "a disabled button ignores the mouse";

    e.playButton.onClick();
    EXPECT_FALSE (player.playing);
    EXPECT_EQ (e.playButton.icon, juce::String (kv::Mui::_play_arrow));
    EXPECT_FALSE (e.addTrackButton.disabled);
    // Remove comes back because two tracks are left; with a single one it would stay disabled.
    EXPECT_FALSE (e.removeTrackButton.disabled);
    EXPECT_FALSE (e.stepsCombo.disabled);

    // The counter shows the step while the preview plays.
    e.playButton.onClick();
    // Set by hand, so the counter has a step to draw without any audio block being processed.
    e.playPosition = 2.0f;
    EXPECT_NO_FATAL_FAILURE (rig.paint());
    rig.editor.leaveBox();
    EXPECT_FALSE (player.playing) << "leaving the box stops the preview";
}

TEST (BeatBoxControls, AnEditedBeatIsHeardFromTheBoxsNextPress)
{
    BeatRig rig (R"({"q": 16, "g": [{"n": 36, "d": [100]}]})");
    auto& beats = rig.p.beatPlayer;
    beats.startLocalPlay();
    ASSERT_TRUE (beats.queueBeat (1, rig.data(), true, 5, 0));

    // A step takes two cells, the first for its velocity, so step 1 is cell 2 in the checks below.
    rig.clickCell (0, 1); // the box's beat gains a hit at step 1
    EXPECT_EQ (beats.buffers[0].cells[0][2], 0) << "the queued copy is not changed";

    // Queueing copies the beat into a buffer, so an edit is heard only after the beat is queued
    // again.
    ASSERT_TRUE (beats.queueBeat (1, rig.data(), true, 5, 0)); // nothing plays yet: the same buffer again
    EXPECT_EQ (beats.buffers[0].cells[0][2], 100) << "the next press takes the edit";
    beats.stopLocalPlay();
}
} // namespace

// A pad press reads the box's beat under the model's lock on another thread while the editor
// changes it; the ThreadSanitizer build sees any write that does not take the lock.
TEST (BeatBoxControls, EditsAndAPadPressOnAnotherThreadDoNotRace)
{
    BeatRig rig;
    auto& e = rig.editor;
    // Both threads touch these two, so they are atomic; plain variables would be a race of the
    // test's own making.
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };

    std::thread reader ([&] {
        while (! done.load())
        {
            BeatPattern pattern;
            {
                // Held for the read alone. The pattern is local to the thread and needs no lock,
                // and the editor gets a chance to write between two reads.
                const juce::ScopedLock sl (rig.p.context.sampleLock);
                pattern.read (rig.box[id_data]);
            }
            ++reads;
        }
    });

    // Waits for the first read, so that the edits overlap with the reader and are not over before
    // its thread has started.
    while (reads.load() == 0)
        std::this_thread::yield();

    for (int i = 0; i < 20; ++i)
    {
        // A second between passes keeps a click from counting as a quick one after the click
        // before.
        rig.clock += 1000;
        rig.clickCell (i % 4, i % 16);
        e.muteToggle (i % 4);
        e.soloToggle ((i + 1) % 4);
        // Forced, so that track 0 is selected whatever the pass before left behind. The add then
        // inserts and selects track 1, which takes the typed velocity and is the one removed
        // again.
        e.selectTrack (0, true);
        e.addTrackButton.onClick();
        BeatRig::type (e.trackVelocity, juce::String (i * 10));
        e.removeTrackButton.onClick();
        e.stepsCombo.onChange (i % 2 == 0 ? 16 : 32);
    }

    // Set before the join, which would otherwise wait for ever on the reader's loop.
    done = true;
    reader.join();
    // Each of the 20 passes adds one track and removes one, so the four of the start remain.
    EXPECT_EQ (rig.data()[id_g].size(), 4);
}
