/*
 * Drives the arrangement window through its buttons' callbacks and checks what that leaves in the
 * timeline data, the settings, the clipboard and the undo stack. Parser calls set up runs and
 * samples, a grid update makes them selectable, and the buttons then act on the selection. Further
 * tests cover the solo and mute strip, the transport panel, the length editor, the clip panel and
 * the contrast of the drawn letters. Most transport tests set a plain transport state by hand,
 * while one fixture runs the real loop player block by block. Bars and tracks count from 0 in the
 * calls, and tracks 0-7 hold loops while 8-11 hold samples.
 */
#include "ArrangementFixture.h"
#include "engine/SamplePlayerProcessor.h"
#include "support/MessagePump.h"
#include "ui/main/PlayerEditor.h"

#include "support/Contrast.h"
#include "ui/widgets/WidgetTestSupport.h"

namespace
{
using namespace velmor::test;

// The whole timeline as one line of text. Comparing it before and after an action shows that a
// refused edit left no partial change in any row, not just in the cells a test looks at.
juce::String rowsJson (const Context& context)
{
    return juce::JSON::toString (context.data[id_timeline], true);
}

// Box 7 (group 3) at bar 5 of track 2 and box 8 (group 2) at bar 3 of track 1, besides the
// window fixture's runs.
class ArrangementClipboard : public ArrangementWindow
{
protected:
    void SetUp() override
    {
        ArrangementWindow::SetUp();

        // Each box is given its settings and a loaded slot before it is dropped. Groups count from
        // 1 and tracks from 0, so box 7 of group 3 is at home on track 2 and box 8 of group 2 on
        // track 1.
        for (auto [box, group] : { std::pair { 7, 3 }, std::pair { 8, 2 } })
        {
            setBox (context, box, { { id_type, 6 }, { id_group, group }, { id_length, 1 }, { id_id, box } });
            addLoadedSlot (context, box, 1000);
        }

        parser().dropLoop (5, 2, 7, 1);
        parser().dropLoop (3, 1, 8, 1);
        // The drops go straight to the parser, past the window, so the grid is updated before a
        // test selects or reads its cells.
        grid().updateTimes (true);
    }

    // With add set, calls build up a selection in the order they are made, and that order matters:
    // Copy takes the first cell picked as the anchor for the offsets.
    void select (int bar, int track, bool add = false) { grid().toggleSelect (grid().cellAt (bar, track), add); }
    // Gives the grid's slot number, or 0 for an empty cell. For a loop placed outside its own
    // group this is the slot of an extra voice and not the box number, so such cells have to go
    // through boxIdOfSlot.
    int boxAt (int bar, int track) { return grid().cellAt (bar, track).id; }
    juce::String sampleCell (int row, int track) { return juce::JSON::toString (parser().getSample (row, track), true); }
};

TEST_F (ArrangementClipboard, CopyKeepsOffsetsFromTheFirstSelectedRun)
{
    // The lower right run is picked first on purpose. Offsets count from it, so box 8 at bar 3,
    // track 1 gets 3 - 5 = -2 bars and 1 - 2 = -1 track; an anchor at the top left of the
    // selection would give no negative values.
    select (5, 2, true);
    select (3, 1, true);
    window.copyBtn.onClick();

    ASSERT_EQ (context.copiedBoxes.size(), 2u);
    EXPECT_EQ (juce::JSON::toString (context.copiedBoxes[0], true),
               R"({"type": 6, "id": 7, "offsetTime": 0, "offsetCol": 0, "length": 1, "group": 3})");
    EXPECT_EQ (juce::JSON::toString (context.copiedBoxes[1], true),
               R"({"type": 6, "id": 8, "offsetTime": -2, "offsetCol": -1, "length": 1, "group": 2})");
    EXPECT_EQ (context.undoRedo.undoStack.size(), 1u) << "Copy takes an undo level";

    // Pasting at an empty cell puts the anchor there and the other run two bars up, a track left;
    // a target above the first bar or left of the first track refuses the whole paste.
    struct Case
    {
        const char* shows;
        int bar, track;
        bool pasted;
    };

    // Box 8 lands two bars up and one track left of the target. From bar 10, track 3 that is bar
    // 8, track 2; from bar 1 it would be bar -1, and from track 0 track -1.
    const Case cases[] = {
        { "both targets free", 10, 3, true },
        { "the second item would land on bar -1", 1, 3, false },
        { "the second item would land on track -1", 10, 0, false },
    };

    // The cases share one grid and one clipboard, so the runs pasted by the first case are still
    // there when the refused ones compare the rows with their own snapshot.
    for (const auto& c : cases)
    {
        const auto before = rowsJson (context);
        select (c.bar, c.track);
        window.pasteBtn.onClick();

        if (c.pasted)
        {
            // Track 3 belongs to group 4 while box 7 is in group 3, so the cell holds a slot that
            // first has to be traced back to its box.
            EXPECT_EQ (boxIdOfSlot (boxAt (c.bar, c.track)), 7) << c.shows;
            EXPECT_EQ (boxIdOfSlot (boxAt (c.bar - 2, c.track - 1)), 8) << c.shows;
            EXPECT_FALSE (grid().selectionActive) << c.shows;
        }
        else
        {
            EXPECT_EQ (rowsJson (context), before) << c.shows;
        }

        EXPECT_EQ (context.copiedBoxes.size(), 2u) << c.shows << ": Paste keeps the clipboard";
    }

    // The same clipboard pasted again elsewhere gives a second copy.
    select (14, 6);
    window.pasteBtn.onClick();
    // Again anchor and offset: bar 14, track 6 for box 7, then 14 - 2 = 12 and 6 - 1 = 5 for box
    // 8.
    EXPECT_EQ (boxIdOfSlot (boxAt (14, 6)), 7);
    EXPECT_EQ (boxIdOfSlot (boxAt (12, 5)), 8);
}

TEST_F (ArrangementClipboard, ItemsWithoutABoxAreSkippedAndOccupiedTargetsRefuseAll)
{
    // Writes the clipboard directly, as Copy can't produce an item with id 0 from a filled cell.
    // Type 5 marks sample items, which carry velocity and shift where the loop items of type 6
    // carry a length and a group.
    context.copiedBoxes = { juce::JSON::parse (R"({"type": 5, "id": 3, "offsetTime": 0, "offsetCol": 0, "vel": 90, "shift": 0.25})"),
                            juce::JSON::parse (R"({"type": 5, "id": 0, "offsetTime": 1, "offsetCol": 0})") };

    select (2, 8);   // the second item's target, bar 3, is free: it is skipped for its id
    window.pasteBtn.onClick();
    // The item's vel and shift are stored under the cell's short names v and s.
    EXPECT_EQ (sampleCell (2, 8), R"({"i": 3, "v": 90, "s": 0.25})");
    EXPECT_FALSE (parser().sampleExists (3, 8));

    const auto before = rowsJson (context);
    // Counted from bar 4, an offset of -2 points at bar 2, which the paste above has filled. The
    // first item's own target is free, so unchanged rows show that all targets are checked before
    // anything is written.
    context.copiedBoxes[1] = juce::JSON::parse (R"({"type": 5, "id": 3, "offsetTime": -2, "offsetCol": 0})");
    select (4, 8);   // the second item's target, bar 2, is taken now
    window.pasteBtn.onClick();
    EXPECT_EQ (rowsJson (context), before);
}

TEST_F (ArrangementClipboard, DeleteAndCut)
{
    // Two loop runs and a sample on the first sample track are selected together, so one Delete
    // has to handle both kinds of cell.
    select (5, 2, true);
    select (3, 1, true);
    select (0, 8, true);
    window.delBtn.onClick();

    EXPECT_EQ (boxAt (5, 2), 0);
    EXPECT_EQ (boxAt (3, 1), 0);
    EXPECT_EQ (sampleCell (0, 8), "{}");
    EXPECT_FALSE (grid().selectionActive);
    // Three cells are removed with a single undo level, which is why one Undo below is enough to
    // bring them back.
    EXPECT_EQ (context.undoRedo.undoStack.size(), 1u);

    // Undo brings all three back; Cut copies the run and removes it.
    window.undoBtn.onClick();
    EXPECT_EQ (boxAt (5, 2), 7);
    select (5, 2);
    window.cutBtn.onClick();
    EXPECT_EQ (boxAt (5, 2), 0);
    ASSERT_EQ (context.copiedBoxes.size(), 1u);
    // The clipboard was empty until now, as Delete doesn't fill it; the item can only come from
    // Cut.
    EXPECT_EQ ((int) context.copiedBoxes[0][id_id], 7);
}

TEST_F (ArrangementClipboard, ALoopHeardInAnotherGroupIsCopiedAsItsBox)
{
    // Box 512 belongs to group 1 but is dropped on track 4, which is group 5. That makes the grid
    // play it through an extra slot, the case in which slot and box number differ.
    setBox (context, 512, { { id_type, 6 }, { id_group, 1 }, { id_length, 1 }, { id_id, 512 } });
    addLoadedSlot (context, 512, 1000);
    parser().dropLoop (8, 4, 512, 2);
    grid().updateTimes (true);

    const int slot = boxAt (8, 4);
    ASSERT_GT (slot, numProjectBoxes) << "a voice of its own in group 5";
    // The mask keeps the low nine bits, and 512 & 511 is 0, the value that stands for no box. Copy
    // therefore has to look the box up from the slot instead of masking the number.
    EXPECT_EQ (slot & 0x1FF, 0) << "masking would lose the box";

    select (8, 4);
    window.copyBtn.onClick();
    ASSERT_EQ (context.copiedBoxes.size(), 1u);
    EXPECT_EQ ((int) context.copiedBoxes[0][id_id], 512);
    // The length copied is that of the run on the grid, 2 bars, not the box's own length of 1.
    EXPECT_EQ ((int) context.copiedBoxes[0][id_length], 2);
}

TEST_F (ArrangementClipboard, UndoPointsExtraVoicesAtTheirBoxesBufferAndLeavesThePreview)
{
    setBox (context, 512, { { id_type, 6 }, { id_group, 1 }, { id_length, 1 }, { id_id, 512 } });
    // Keeps the index of the box's own buffer, the one its extra voice is expected to play again
    // after Undo.
    const int own = addLoadedSlot (context, 512, 1000);
    parser().dropLoop (8, 4, 512, 2);
    // The preview slot gets a buffer that belongs to no project box. It is here to show that the
    // repair of the extra voices leaves this slot alone.
    const int preview = addLoadedSlot (context, previewSlotId, 100);
    grid().updateTimes (true);
    const int extra = boxAt (8, 4);

    // Any edit would do: it only supplies the undo level, and it touches neither box 512 nor its
    // run.
    select (3, 1);
    window.delBtn.onClick();

    // The box was loaded again meanwhile: its extra voice still plays the old buffer.
    const int stale = addLoadedSlot (context, 999, 10);
    // Points the extra voice at another buffer by hand, so that the check after Undo fails unless
    // Undo itself sets the index again.
    context.getSample (extra).bufferIndex = stale;

    window.undoBtn.onClick();
    EXPECT_EQ (boxAt (3, 1), 8);
    // The restored index is that of box 512, found through the extra slot's link to its box.
    EXPECT_EQ (context.getSample (extra).bufferIndex, own);
    EXPECT_EQ (context.getSample (previewSlotId).bufferIndex, preview);
    EXPECT_FALSE (window.redoBtn.disabled);

    // Undo must have put the deleted state on the redo side: Redo removes box 8's run once more.
    window.redoBtn.onClick();
    EXPECT_EQ (boxAt (3, 1), 0);
}

TEST_F (ArrangementWindow, EditButtonTogglesEditMode)
{
    // Edit mode is on when the window opens here, so the first click switches it off.
    window.editBtn.onClick();
    EXPECT_FALSE ((bool) context.settings.getProperty (id_timelineEdited));
    EXPECT_FALSE (window.editBtn.on);

    // Unsubscribing and subscribing again stands for closing and reopening the window. The mode
    // has to survive in the settings, and reopening must not reset it.
    window.unsubscribeEvents();
    window.subscribeEvents();
    EXPECT_FALSE ((bool) context.settings.getProperty (id_timelineEdited)) << "reopening leaves it off";

    window.editBtn.onClick();
    EXPECT_TRUE ((bool) context.settings.getProperty (id_timelineEdited));
}

//==============================================================================
TEST_F (ArrangementWindow, PlayFlagsFollowSoloAndMute)
{
    auto& strip = window.soloMuteButtons;

    // One digit per track, loop tracks first: digits 0-7 are groups 1-8 and digits 8-11 the sample
    // tracks. A text comparison shows a wrong flag together with its position.
    const auto flags = [this]
    {
        juce::String text;

        for (bool plays : context.trackPlays)
            text << (plays ? "1" : "0");

        return text;
    };

    // Clears all solo and mute settings between cases. The order matters: the strip first has to
    // read the cleared settings into its buttons, and the play flags are then computed from those
    // buttons.
    const auto reset = [this, &strip]
    {
        for (int t = 0; t < 12; ++t)
            for (bool solo : { true, false })
                context.settings.setProperty (SoloMuteButtons::property (t, solo), false, nullptr);

        strip.initMuteSoloStateFromSettings();
        strip.applyMuteSoloPlayCalculation (false);
    };

    struct Click
    {
        int track;
        bool solo;
    };

    struct Case
    {
        const char* shows;
        std::vector<Click> clicks;
        const char* plays;
    };

    // While no track is soloed, the unmuted tracks play; as soon as one is, just the soloed ones
    // do. Within a track the later click wins: solo then mute on track 1 leaves a mute, giving
    // 101111111111, and the reverse order leaves a solo, giving 010000000000.
    const Case cases[] = {
        { "nothing on", {}, "111111111111" },
        { "group 3 muted", { { 2, false } }, "110111111111" },
        { "sample track 1 soloed", { { 8, true } }, "000000001000" },
        { "sample track 1 and group 1 soloed", { { 8, true }, { 0, true } }, "100000001000" },
        { "group 2 soloed, then muted: the solo goes off", { { 1, true }, { 1, false } }, "101111111111" },
        { "group 2 muted, then soloed: the mute goes off", { { 1, false }, { 1, true } }, "010000000000" },
    };

    for (const auto& c : cases)
    {
        reset();

        for (const auto& click : c.clicks)
            strip.button (click.track, click.solo).onClick();

        EXPECT_EQ (flags(), c.plays) << c.shows;
    }

    // Settings that hold both for a track load as a mute; the solo is written back as off.
    reset();
    // The property names count from 1, so group 4 is track 3, the strip's button index and the
    // fourth digit of the flags. Both are set directly because clicks can't produce this state.
    context.settings.setProperty ("soloGroup4", true, nullptr);
    context.settings.setProperty ("muteGroup4", true, nullptr);
    // The strip reads the settings when the window subscribes, so the conflict is resolved on
    // reopening.
    window.unsubscribeEvents();
    window.subscribeEvents();
    EXPECT_FALSE ((bool) context.settings.getProperty ("soloGroup4"));
    EXPECT_TRUE (strip.button (3, false).on);
    EXPECT_FALSE (strip.button (3, true).on);
    EXPECT_EQ (flags(), "111011111111");
}

TEST_F (ArrangementWindow, AToggleRestartsOwnPlaybackWhereItIs)
{
    // The clock counts in beats and the settings in bars: 18 beats in a bar of 4 are 4.5 bars, the
    // value expected below.
    transport.running = true;
    transport.playPosition = 18.0;
    context.settings.setProperty (id_timeSigNumerator, 4, nullptr);

    {
        // The block gives this half a recorder of its own, which is gone before the one for the
        // active arrangement starts to listen.
        context.settings.setProperty (id_timelineActive, false, nullptr);
        PlayerEventRecorder events;
        window.soloMuteButtons.button (0, true).onClick();
        EXPECT_TRUE (events.types.empty()) << "no restart outside the arrangement";
    }

    context.settings.setProperty (id_timelineActive, true, nullptr);
    PlayerEventRecorder events;
    window.soloMuteButtons.button (0, true).onClick();
    // Stop has to come before start, and the temporary start must be set as well; without it the
    // restarted playback would begin at the start marker or the first bar instead of going on at
    // 4.5.
    EXPECT_EQ (events.types, (std::vector<int> { PlayerEvent::transportStop, PlayerEvent::transportStart }));
    EXPECT_DOUBLE_EQ ((double) context.settings.getProperty (id_timelineTempStart), 4.5);
    EXPECT_TRUE ((bool) context.settings.getProperty (id_timelineTempStartActive));
}

//==============================================================================
TEST (ArrangementTransport, ReadOut)
{
    // The input counts bars from 0, while the bars and beats shown count from 1. 2.5 bars are two
    // full bars and two beats, shown as 3:3:00; 0.3125 bars are 1.25 beats, so beat 2 with 24 for
    // the remaining quarter beat. A negative position reads like 0.
    const std::pair<double, const char*> cases[] = {
        { 2.5, "3:3:00" }, { 0.3125, "1:2:24" }, { -1.0, "1:1:00" }, { 0.0, "1:1:00" }, { 10.0, "11:1:00" },
    };

    for (auto [bars, text] : cases)
        EXPECT_EQ (TimelinePlayer::positionText (bars), text) << bars;
}

TEST_F (ArrangementWindow, TransportFollowsThePlayerAndTheHost)
{
    auto& player = window.timelinePlayer;
    context.settings.setProperty (id_timelineActive, true, nullptr);

    transport.running = true;
    // 10 beats make 2.5 bars, the position the panel should show. The panel takes the transport's
    // state in tick(), so each change below is followed by one.
    transport.playPosition = 10.0;
    player.tick();
    EXPECT_FALSE (player.playBtn.isVisible());
    EXPECT_TRUE (player.pauseBtn.isVisible());
    EXPECT_DOUBLE_EQ (player.position, 2.5);

    // The own transport still says it is running, but a playing host takes precedence and locks
    // all three buttons.
    transport.hostPlaying = true;
    player.tick();
    EXPECT_TRUE (player.playBtn.isVisible()) << "Play is shown again: the own playback does not run";
    EXPECT_TRUE (player.playBtn.disabled && player.pauseBtn.disabled && player.stopBtn.disabled);

    // Back to the default state, neither running nor driven by the host, which must unlock the
    // buttons again.
    transport = {};
    player.tick();
    EXPECT_FALSE (player.playBtn.disabled || player.stopBtn.disabled);

    // Outside the arrangement the panel stands still.
    context.settings.setProperty (id_timelineActive, false, nullptr);
    // A running transport would normally swap Play for Pause. With the arrangement inactive it is
    // the session that plays, so Play must stay.
    transport.running = true;
    transport.playPosition = 40.0;
    player.tick();
    EXPECT_TRUE (player.playBtn.isVisible());

    // The starting value isn't fixed: the checks compare with whatever it was, and the second
    // click restores it.
    const bool before = context.settings.getProperty (id_timelineLoop, false);
    player.loopBtn.onClick();
    EXPECT_EQ ((bool) context.settings.getProperty (id_timelineLoop), ! before);
    player.loopBtn.onClick();
    EXPECT_EQ ((bool) context.settings.getProperty (id_timelineLoop), before);
}

TEST_F (ArrangementWindow, PauseKeepsThePositionAndStopReturnsToTheStartMarker)
{
    PlayerEventRecorder events;
    // This position is in bars already, and Pause stores it unchanged as the temporary start from
    // which playback resumes.
    grid().playPosition = 6.0;
    window.timelinePlayer.onPause();
    EXPECT_TRUE ((bool) context.settings.getProperty (id_timelineTempStartActive));
    EXPECT_DOUBLE_EQ ((double) context.settings.getProperty (id_timelineTempStart), 6.0);

    // The start marker is set after Pause, so the temporary start at 6 and the marker at 3 are
    // both active when Stop has to choose.
    context.settings.setProperty (id_timelineStart, 3, nullptr);
    context.settings.setProperty (id_timelineStartActive, true, nullptr);
    window.timelinePlayer.onStop();
    EXPECT_FALSE ((bool) context.settings.getProperty (id_timelineTempStartActive));
    EXPECT_DOUBLE_EQ (grid().playPosition, 3.0);
    // Pause and Stop send the same event. What sets them apart is the temporary start, which Pause
    // sets and Stop clears.
    EXPECT_EQ (events.types, (std::vector<int> { PlayerEvent::transportStop, PlayerEvent::transportStop }));
}

// The window over the real loop player, whose clock the transport buttons drive.
class ArrangementWithPlayer : public velmor::test::TimelineEdit
{
protected:
    void SetUp() override
    {
        TimelineEdit::SetUp();
        setBox (context, 1, { { id_type, 6 }, { id_group, 1 }, { id_length, 1 }, { id_id, 1 } });
        addLoadedSlot (context, 1, 1000);
        parser().dropLoop (2, 0, 1, 4);
        // The player needs its sample rate and block size before a block is run; the 512 matches
        // the size used in runBlocks.
        player.prepareToPlay (48000.0, 512);
        window.setBounds (602, 20, 466, 662);
        window.subscribeEvents();
    }

    void TearDown() override
    {
        // Playback is stopped first, while the window still listens, and only then is the window
        // unsubscribed.
        player.stopLocalPlay();
        window.unsubscribeEvents();
    }

    TimelineDnD& grid() { return window.timelineDnD; }

    // Stands in for the audio callback. A block of 512 samples at 48000 Hz is about 10.7 ms, and
    // the player's clock advances only through these calls.
    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            player.processBlock (512);
    }

    // The order of these three members matters. They are built from top to bottom, so the mixer
    // exists when the player takes it and both exist when the window gets their addresses; they
    // are destroyed in reverse, so the window goes before what it points to.
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    TimelineEditor window { ArrangementEngine { context, &player, &mixer, {}, {} } };
};

// After any stop (the arrangement's own Stop, the main toolbar's stop, the session's transport
// stopped before the arrangement opened) the read-out and the cursor show where the next Play
// starts, not where playback stopped, and stay there while the stopped clock runs its blocks.
TEST_F (ArrangementWithPlayer, AnyStopShowsWhereTheNextPlayStarts)
{
    // The bar and the cursor count from 0 and the read-out from 1, so a marker at bar 3 shows as
    // 4:1:00.
    struct Marker { const char* what; bool on; int bar; const char* readOut; double cursor; };
    const Marker markers[] {
        { "without a start marker", false, 0, "1:1:00", 0.0 },
        { "with the start marker at bar 3", true, 3, "4:1:00", 3.0 },
    };

    // This is the arrangement's transport panel, not the clock; the clock's state is read through
    // the player.
    auto& transport = window.timelinePlayer;
    // The toolbar gets a function instead of a copy, so it sees the player's state at the moment
    // it asks.
    PlayerEditor toolbar (context, [this] { return player.getTransport(); });

    // As the main panel opens and closes the arrangement.
    const auto showArrangement = [this] (bool shown)
    {
        // The active flag is set before the window subscribes, so that the window finds the
        // arrangement active when it reads its state.
        context.settings.setProperty (id_timelineActive, shown, nullptr);

        if (shown)
            window.subscribeEvents();
        else
            window.unsubscribeEvents();
    };

    // Each row pairs a way to start with a way to stop. The third hides the arrangement in its
    // play step and shows it again in its stop step, so the checks after either step find the
    // window as they need it.
    struct Stop { const char* what; std::function<void()> play, stop; };
    const Stop stops[] {
        { "the arrangement's Stop", [&] { transport.onPlay(); }, [&] { transport.onStop(); } },
        { "the main toolbar's stop", [&] { transport.onPlay(); }, [&] { toolbar.stopButton.onClick(); } },
        { "the session's transport stopped, then the arrangement opened",
          [&] { showArrangement (false); toolbar.playButton.onClick(); },
          [&] { toolbar.stopButton.onClick(); showArrangement (true); } },
    };

    for (const auto& stop : stops)
    {
        for (const auto& marker : markers)
        {
            SCOPED_TRACE (juce::String (stop.what) + ", " + marker.what);
            context.settings.setProperty (id_timelineStart, marker.bar, nullptr);
            context.settings.setProperty (id_timelineStartActive, marker.on, nullptr);

            stop.play();
            ASSERT_TRUE (player.getTransport().running);
            runBlocks (400);   // about 4.3 s: the clock stands well away from where it started
            transport.tick();
            grid().tick();
            // Guards against an empty pass: if the clock were still within half a bar of the
            // marker, the checks after the stop could hold without anything having been reset.
            // Dividing by 4 turns beats into bars.
            ASSERT_GT (std::abs (player.getTransport().playPosition / 4.0 - marker.cursor), 0.5);

            stop.stop();
            // A stopped clock still gets its blocks, about 0.2 s of them here. They must not bring
            // the old position back into the panel or the grid.
            runBlocks (20);
            transport.tick();
            grid().tick();

            EXPECT_FALSE (player.getTransport().running);
            EXPECT_EQ (TimelinePlayer::positionText (transport.position), marker.readOut);
            EXPECT_NEAR (grid().playPosition, marker.cursor, 0.01);

            // The arrangement's Play starts where the read-out said (the clock runs a hundredth of
            // a beat ahead).
            transport.onPlay();
            // One block is enough to start the clock and still moves it far less than the
            // tolerance of 0.01 bars.
            runBlocks (1);
            transport.tick();
            EXPECT_NEAR (transport.position, marker.cursor, 0.01);
            // Leaves the player stopped, so the next round starts from rest and not in the middle
            // of this playback.
            transport.onStop();
        }
    }
}

//==============================================================================
TEST (ArrangementLength, RowsGrowAndShrink)
{
    struct Case
    {
        const char* shows;
        const char* rows;
        int length;
        const char* result;
    };

    // In the l arrays a positive number starts a run, 0 leaves the track as it is and -1 ends the
    // run. In the first case track 2 has no -1 in the old rows, so the first added row gets one;
    // otherwise the loop would go on through the new bars.
    const Case cases[] = {
        { "a loop of group 2 still running stops at the first new bar", R"([{"l": [0, 0, 5, 0, 0, 0, 0, 0]}, {}])", 4,
          R"([{"l": [0, 0, 5, 0, 0, 0, 0, 0]}, {}, {"l": [0, 0, -1, 0, 0, 0, 0, 0]}, {}])" },
        { "stopped loops add empty rows only", R"([{"l": [3, 0, 0, 0, 0, 0, 0, 0]}, {"l": [-1]}])", 3,
          R"([{"l": [3, 0, 0, 0, 0, 0, 0, 0]}, {"l": [-1]}, {}])" },
        { "shrinking keeps the first rows", R"([{"l": [4]}, {}, {"s": [{"i": 2}]}])", 2, R"([{"l": [4]}, {}])" },
    };

    for (const auto& c : cases)
    {
        // Dereferencing copies the array before the parsed temporary is destroyed, so resizeRows
        // works on rows this test owns.
        auto rows = *juce::JSON::parse (c.rows).getArray();
        TimelineLengthEditor::resizeRows (rows, c.length);
        EXPECT_EQ (juce::JSON::toString (juce::var (rows), true), c.result) << c.shows;
    }
}

TEST_F (ArrangementWindow, LengthEditor)
{
    auto& editor = window.lengthEditor;
    juce::String asked;
    std::function<void (bool)> answer;
    // Replaces the dialog: the texts are joined for one comparison, and the callback is kept so
    // that the test can decline and later accept.
    editor.hooks.confirm = [&] (const juce::String& title, const juce::String& text, const juce::String& button, std::function<void (bool)> a)
    {
        asked = title + "|" + text + "|" + button;
        answer = std::move (a);
    };
    // Typed over the field, then Return.
    const auto type = [&editor] (const char* text)
    {
        // The false tells the editor to send no change message, so textChanged() has to be called
        // by hand before Return.
        editor.lengthField.editor.setText (text, false);
        editor.textChanged();
        editor.lengthField.onReturnKey();
    };

    EXPECT_EQ (editor.lengthField.editor.getText(), "16");

    // Growing cuts nothing: applied at once, one snapshot.
    type ("32");
    EXPECT_EQ (parser().getParsedRowCount(), 32);
    EXPECT_EQ (context.undoRedo.undoStack.size(), 1u);

    // Ten bars from row 14 fill rows 14-23, so nothing is cut at 24 bars or more; that is the
    // minimum length asserted below.
    parser().dropLoop (14, 3, 1, 10);
    grid().updateTimes (true);
    ASSERT_EQ (window.minimumLength(), 24);

    // The same length takes no snapshot.
    type ("32");
    EXPECT_EQ (context.undoRedo.undoStack.size(), 1u);

    // Shrinking below the runs asks first.
    context.settings.setProperty (id_timelineStart, 20, nullptr);
    context.settings.setProperty (id_timelineStartActive, true, nullptr);
    context.settings.setProperty (id_timelineEnd, 20, nullptr);
    context.settings.setProperty (id_timelineEndActive, true, nullptr);
    // 20 is below the 24 bars in use, so Return only offers the Apply button and the rows stay as
    // they are.
    type ("20");
    EXPECT_TRUE (editor.applyButton.isVisible());
    EXPECT_EQ (parser().getParsedRowCount(), 32);
    editor.applyChange();
    EXPECT_EQ (asked, "Apply Timeline Length|Reducing timeline to 20 bars will remove data in bars 21...24. Continue?|Apply");

    // Declining must leave everything in place, so that Apply can be pressed again and ask a
    // second time.
    answer (false);
    EXPECT_EQ (parser().getParsedRowCount(), 32);

    editor.applyChange();
    answer (true);
    EXPECT_EQ (parser().getParsedRowCount(), 20);
    EXPECT_FALSE ((bool) context.settings.getProperty (id_timelineStartActive)) << "a start marker at bar 20 is past the end";
    EXPECT_TRUE ((bool) context.settings.getProperty (id_timelineEndActive)) << "an end marker at 20 still fits";
    // Only the active flag of the start marker is switched off; its position is kept.
    EXPECT_EQ ((int) context.settings.getProperty (id_timelineStart), 20);

    // Steps stop at 16; below that the field returns to the current length.
    type ("8");
    editor.applyChange();
    EXPECT_EQ (editor.lengthField.editor.getText(), "20");
    type ("16");
    editor.step (-1);
    EXPECT_EQ (editor.lengthField.editor.getText(), "16");
}

// A length typed key by key, as a user types it over the selected field: the lengths on the way
// ("99" of "999", "25" of "250") are never applied; Return, or leaving the field, applies the one
// typed, with one undo point (one Control+Z gives back the length before, wherever the keyboard
// is). The first digits of a longer number wait instead of being refused (typing "20" over a new
// arrangement made 160 bars); Return, or leaving the field, with a value below the minimum puts
// the current length back.
TEST_F (ArrangementWindow, ALengthTypedDigitByDigitIsTakenWhole)
{
    // The last three fields are the results expected after the typing: the number of rows, the
    // text in the field, and whether Apply is offered.
    struct Row
    {
        const char* what;
        bool longArrangement;   // 160 bars with a run to bar 100, else a new one of 16 empty bars
        const char* typed;
        const char* then;       // "", "return" or "leave"
        int rows;
        const char* field;
        bool applyShown;
    };

    // Three ranges decide the result. The long arrangement is filled up to bar 100, so 120 and 999
    // cut nothing and are applied; 20 would cut and waits for Apply; 9 is below the minimum of 16
    // and gives way to the current 160. The new arrangement holds no runs, so any length from 16
    // is applied at once.
    const Row rows[] {
        { "20 in a new arrangement waits for Return", false, "20", "", 16, "20", false },
        { "20 and Return in a new arrangement", false, "20", "return", 20, "20", false },
        { "32 and leaving the field", false, "32", "leave", 32, "32", false },
        { "999 and Return", false, "999", "return", 999, "999", false },
        { "250 and leaving the field", false, "250", "leave", 250, "250", false },
        { "2 and Return in a new arrangement", false, "2", "return", 16, "16", false },
        { "2 and leaving the field", false, "2", "leave", 16, "16", false },
        { "nothing and leaving the field", false, "", "leave", 16, "16", false },
        { "120 and Return in a long arrangement", true, "120", "return", 120, "120", false },
        { "999 and Return in a long arrangement", true, "999", "return", 999, "999", false },
        { "20 in a long arrangement waits for Apply", true, "20", "", 160, "20", true },
        { "20 in a long arrangement, then Return", true, "20", "return", 160, "20", true },
        { "20 in a long arrangement, then leaving the field", true, "20", "leave", 160, "20", true },
        { "9 and Return in a long arrangement", true, "9", "return", 160, "160", false },
    };

    auto& editor = window.lengthEditor;
    auto& field = editor.lengthField.editor;
    int asked = 0;
    // Only counts the questions and never answers. None is expected, since no row presses Apply.
    editor.hooks.confirm = [&asked] (const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)>) { ++asked; };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Parsing without a timeline makes a new one of 16 empty bars, so no row inherits runs
        // from the one before.
        context.data.getDynamicObject()->removeProperty (id_timeline);
        parse();

        if (row.longArrangement)
        {
            editor.performApply (160);
            // Ten bars from row 90 end with row 99, so a length below 100 would cut the run.
            parser().dropLoop (90, 0, 1, 10);
        }

        grid().updateTimes (true);
        // The rows were changed behind the editor's back. Without this the field would still show
        // the length from the previous round.
        editor.syncFromTimeline();
        const int before = parser().getParsedRowCount();
        ASSERT_EQ (before, row.longArrangement ? 160 : 16);
        // Drops the snapshots taken by the setup, so the count below covers the typing alone.
        context.undoRedo.undoStack.clear();

        // With everything selected, the first character replaces the old number instead of being
        // added to it.
        field.selectAll();

        // For the empty text the loop below does nothing, so the selected number is deleted with a
        // key press.
        if (juce::String (row.typed).isEmpty())
            field.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));

        for (const auto c : juce::String (row.typed))
        {
            field.insertTextAtCaret (juce::String::charToString (c));
            // The text editor reports changes through posted messages. Delivering them after each
            // character lets the editor react to every length on the way, as it does with a real
            // user; a single delivery at the end would hide a 99 applied too early.
            velmor::test::pumpPostedCalls();
        }

        if (juce::String (row.then) == "return")
            field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        else if (juce::String (row.then) == "leave")
            field.focusLost (juce::Component::focusChangedByMouseClick);

        velmor::test::pumpPostedCalls();

        EXPECT_EQ (parser().getParsedRowCount(), row.rows);
        EXPECT_EQ (field.getText(), juce::String (row.field));
        EXPECT_EQ (editor.applyButton.isVisible(), row.applyShown);

        // Comparing row counts tells which rows of the table applied a length, so the undo checks
        // need no column of their own.
        const bool applied = row.rows != before;
        EXPECT_EQ (context.undoRedo.undoStack.size(), applied ? 1u : 0u) << "one undo point for the length typed";

        if (applied)
        {
            // Control+Z, even with the keyboard still in the field, is the arrangement's Undo: the
            // field's own undo (the text before the typing) never takes it.
            EXPECT_TRUE (pressOn (field, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
            EXPECT_EQ (parser().getParsedRowCount(), before) << "one Control+Z gives back the length before the typing";
            EXPECT_EQ (field.getText(), juce::String (before));
            EXPECT_TRUE (context.undoRedo.undoStack.empty());
            EXPECT_EQ (context.undoRedo.redoStack.size(), 1u);

            // The field shows the length the arrangement has: leaving it applies nothing.
            field.focusLost (juce::Component::focusChangedByMouseClick);
            velmor::test::pumpPostedCalls();
            EXPECT_EQ (parser().getParsedRowCount(), before);
            EXPECT_TRUE (context.undoRedo.undoStack.empty());
        }
    }

    EXPECT_EQ (asked, 0) << "nothing is cut before Apply";
}

// The project's own minimum length, restored after the window was made, bounds the editor.
TEST_F (ArrangementWindow, TheLengthEditorFollowsTheProjectsMinimum)
{
    auto& editor = window.lengthEditor;
    editor.shown = true;
    // Typed over the field, then Return.
    const auto type = [&editor] (const juce::String& text)
    {
        editor.lengthField.editor.setText (text, false);
        editor.textChanged();
        editor.lengthField.onReturnKey();
    };

    // The minimum first rises and then falls below both earlier values, so a limit that could only
    // grow, or that was read just once, would be noticed.
    for (const int minimum : { 20, 32, 16 })
    {
        SCOPED_TRACE (minimum);
        context.settings.setProperty (id_minTimelineLen, minimum, nullptr);
        EXPECT_EQ (editor.lengthField.editor.getTooltip(), "Set timeline length in bars (" + juce::String (minimum) + "-999)");

        // Three bars above the minimum means three of the five steps below reach it and the other
        // two have to stop there.
        type (juce::String (minimum + 3));
        ASSERT_EQ (parser().getParsedRowCount(), minimum + 3);

        for (int i = 0; i < 5; ++i)
            editor.step (-1);

        EXPECT_EQ (editor.lengthField.editor.getText(), juce::String (minimum)) << "the steps stop at the minimum";
        EXPECT_EQ (parser().getParsedRowCount(), minimum);

        // One bar too short, the nearest value that must be refused. Apply is called as well, so
        // neither way in can get past the minimum.
        type (juce::String (minimum - 1));
        editor.applyChange();
        EXPECT_EQ (editor.lengthField.editor.getText(), juce::String (minimum)) << "a shorter length is refused";
        EXPECT_EQ (parser().getParsedRowCount(), minimum);
    }
}

//==============================================================================
TEST (ArrangementClipPanel, ShiftText)
{
    EditSampleContent panel;
    panel.barNumber = 5;

    // The values are ten-thousandths of a bar, so a beat is 2500 and the last field is thousandths
    // of a beat. 3333 is one beat and 833, which is 333.2 thousandths, shown as 333. 2 is 0.8 and
    // shows as 001, but 2499 is 999.6 and stays at 999 instead of becoming 1000. The beat counts
    // from 0, and a full bar reads as beat 4.
    const std::pair<int, const char*> cases[] = {
        { 0, "5:0:000" },    { 1, "5:0:000" },    { 2, "5:0:001" },    { 1000, "5:0:400" }, { 1250, "5:0:500" },
        { 2498, "5:0:999" }, { 2499, "5:0:999" }, { 2500, "5:1:000" }, { 3000, "5:1:200" }, { 3333, "5:1:333" },
        { 7500, "5:3:000" }, { 9999, "5:3:999" }, { 10000, "5:4:000" },
    };

    for (auto [value, text] : cases)
        EXPECT_EQ (panel.getShiftStrFromFloat ((float) value / 10000.0f), text) << value;
}

TEST_F (ArrangementWindow, ClipPanelWritesTheCellWithoutAnUndoStep)
{
    // Velocity 140 and shift -0.5 lie outside the knobs' ranges.
    setTimeline (context, R"([{}, {}, {"s": [{"i": 3, "v": 140, "s": -0.5}]}, {}])");
    grid().updateTimes (true);
    grid().toggleSelect (grid().cellAt (2, 8), false);
    window.showEditSampleDialog();   // no overlay here: only the values are taken

    auto& panel = window.editSampleContent;
    // The knobs show the nearest values they can hold, 127 and 0. The cell itself keeps 140 and
    // -0.5, as opening the panel must not write to the arrangement.
    EXPECT_EQ (panel.velocityKnob.value, 127);
    EXPECT_EQ (panel.shiftKnob.value, 0);
    EXPECT_EQ (juce::JSON::toString (parser().getSample (2, 8), true), R"({"i": 3, "v": 140, "s": -0.5})");

    // Reads the cell from the parser each time, so every check sees what is stored and not an
    // earlier copy.
    const auto cell = [this] { return juce::JSON::toString (parser().getSample (2, 8), true); };
    window.setClipVelocity (100);
    EXPECT_EQ (cell(), R"({"i": 3, "s": -0.5})");
    window.setClipVelocity (100);
    EXPECT_EQ (cell(), R"({"i": 3, "s": -0.5, "v": 100})");
    // A shift of 0 isn't stored: the property s is removed from the cell.
    window.setClipShift (0.0f);
    EXPECT_EQ (cell(), R"({"i": 3, "v": 100})");
    window.setClipShift (3000 / 10000.0f);
    // The shift passes through a float, and 0.3 as a float, widened to double, is
    // 0.30000001192092896. The exact comparison shows that nothing is rounded on the way into the
    // cell.
    EXPECT_EQ ((double) parser().getSample (2, 8)[id_s], 0.30000001192092896);
    EXPECT_TRUE (context.undoRedo.undoStack.empty());
}

} // namespace

namespace
{
using namespace velmor::test;

// The letters "S" and "M" at rest over the arrangement's tracks, measured from the pixels in both
// themes: they read at 1.7:1 (light) and 1.9:1 (dark).
TEST_F (ArrangementWindow, TheSoloAndMuteLettersReadInBothThemes)
{
    auto& strip = window.soloMuteButtons;

    for (const auto* name : { "Dark", "Light" })
    {
        // The theme is set before the look is made, and the two are undone in reverse order at the
        // end of each round, so the second theme starts from the normal state.
        ScopedTheme theme (name);
        ScopedAppLook look;
        // One picture of the whole strip serves all its buttons.
        const auto image = strip.createComponentSnapshot (strip.getLocalBounds());

        for (int track = 0; track < TimelineTracks::numTracks; ++track)
        {
            for (bool solo : { true, false })
            {
                auto& toggle = strip.button (track, solo);
                // The measurement is about letters at rest, so a button that is on would make the
                // result meaningless.
                ASSERT_FALSE (toggle.on);
                // The button's bounds are relative to the strip, as is the picture, so they can be
                // used directly as the area to measure.
                const auto text = measureDrawnText (image, toggle.getBounds());
                EXPECT_GE (text.ratio, 4.5) << name << ": " << toggle.getTooltip() << " on #" << text.ground.toDisplayString (false);
            }
        }
    }
}
} // namespace
