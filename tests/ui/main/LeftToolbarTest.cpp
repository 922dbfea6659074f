/*
 * Drives a LeftToolbarEditor over its own processor and reads back what comes out: integer
 * commands, player events, the pad selection and the buttons' look. Control is followed both ways,
 * since clicks post commands and commands sent through modalEvents switch the buttons on and off.
 * Each test or table row builds a fresh Toolbar, so settings flags don't carry over, while player
 * events are subscribed through static calls and must be released by hand. Timer work is run by
 * calling tick() directly, so no test waits for real time.
 */
#include "ui/main/LeftToolbarEditor.h"

#include "MainScreenFixture.h"
#include "state/PlayerEvents.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmor::test;

// The processor is declared before the toolbar because the toolbar is built from it; members are
// destroyed in reverse order, so the toolbar also goes first. The fixed 200 by 24 bounds give the
// layout a size to work with, which the x positions and the clicks depend on.
struct Toolbar
{
    Toolbar() { toolbar.setBounds (0, 0, 200, 24); }

    ZBAudioProcessor processor;
    LeftToolbarEditor toolbar { processor };
};

TEST (LeftToolbar, SevenIconButtonsInTheirPlaces)
{
    Toolbar t;
    auto& b = t.toolbar;

    // Neighbours sit 28 apart inside a group and 32 apart between groups: 56 to 88 and 144 to 176
    // are the two wider steps, so the buttons form groups of three, three and one.
    const std::vector<std::tuple<kv::Button*, int, const char*>> expected {
        { &b.openButton, 0, "Open project" }, { &b.saveButton, 28, "Save" },
        { &b.mediaExplorerButton, 56, "Media Explorer" }, { &b.editBoxButton, 88, "Edit box" },
        { &b.editPageButton, 116, "Edit page" }, { &b.arrangementButton, 144, "Switch to arrangement mode" },
        { &b.soundsOffButton, 176, "All sounds off" }
    };

    for (auto [button, x, tip] : expected)
    {
        EXPECT_EQ (button->getX(), x) << tip;
        EXPECT_EQ (button->getY(), 0) << tip;
        EXPECT_EQ (button->getTooltip(), tip);
        EXPECT_TRUE (button->isVisible()) << tip;
        EXPECT_GT (button->getWidth(), 0) << tip;
        EXPECT_EQ (button->getBounds().getHeight(), b.openButton.getHeight()) << tip;
    }

    EXPECT_EQ (b.openButton.getName(), "openBtn");
}

TEST (LeftToolbar, ClicksPostTheirCommandSequences)
{
    // The button is held as a pointer to member because the table is built before any toolbar
    // exists; each row later applies it to its own instance.
    struct Row
    {
        const char* what;
        std::vector<juce::Identifier> flags;   // settings set true before the click
        kv::Button LeftToolbarEditor::*button;
        std::vector<int> posted;
        bool stopsTransport;
    };

    // Where a row posts two commands, the one that closes the open view comes first, as in 23
    // before 44. The comparison is on the whole vector, so order and extra commands matter. The
    // last row shows the explorer taking precedence: with both flags set, the arrangement button
    // posts just 45 and leaves the transport alone.
    const std::vector<Row> rows {
        { "open", {}, &LeftToolbarEditor::openButton, { 36 }, false },
        { "save", {}, &LeftToolbarEditor::saveButton, { 38 }, false },
        { "explorer opens", {}, &LeftToolbarEditor::mediaExplorerButton, { 44 }, false },
        { "explorer over the box editor", { id_boxEdited }, &LeftToolbarEditor::mediaExplorerButton, { 23, 44 }, false },
        { "explorer over the page editor closes", { id_pageEdited, id_mediaExplorerActive },
          &LeftToolbarEditor::mediaExplorerButton, { 25, 45 }, false },
        { "edit box opens", {}, &LeftToolbarEditor::editBoxButton, { 22 }, false },
        { "edit box over the page editor", { id_pageEdited }, &LeftToolbarEditor::editBoxButton, { 25, 22 }, false },
        { "edit box closes", { id_boxEdited }, &LeftToolbarEditor::editBoxButton, { 23 }, false },
        { "edit page over the box editor", { id_boxEdited }, &LeftToolbarEditor::editPageButton, { 23, 24 }, false },
        { "edit page closes", { id_pageEdited }, &LeftToolbarEditor::editPageButton, { 25 }, false },
        { "arrangement opens", {}, &LeftToolbarEditor::arrangementButton, { 26 }, true },
        { "arrangement closes", { id_timelineActive }, &LeftToolbarEditor::arrangementButton, { 27 }, true },
        { "arrangement over the box editor", { id_boxEdited }, &LeftToolbarEditor::arrangementButton, { 23, 26 }, true },
        { "arrangement under the explorer only closes the explorer", { id_timelineActive, id_mediaExplorerActive },
          &LeftToolbarEditor::arrangementButton, { 45 }, false },
    };

    for (const auto& row : rows)
    {
        Toolbar t;
        // The flags are set after the toolbar has been built, so a click has to act on the
        // settings as they stand now, not on values read at construction.
        for (auto& f : row.flags)
            t.processor.settings.setProperty (f, true, nullptr);

        CommandRecorder commands (t.processor.context);
        std::vector<std::pair<int, int>> playerEvents;
        // The callback captures the local vector by reference, so it must be unsubscribed before
        // the loop body ends; otherwise the next row's click would write into a destroyed vector.
        const auto playerId = PlayerEvents::subscribe ([&] (PlayerEvent& e) { playerEvents.push_back ({ e.type, e.group }); });

        auto& button = t.toolbar.*(row.button);
        click (button, button.getLocalBounds().getCentre().toFloat());
        PlayerEvents::unsubscribe (playerId);

        EXPECT_EQ (commands.commands, row.posted) << row.what;
        // A row that stops the transport expects exactly one event, type 3 with group 1; the other
        // rows expect an empty list, so a stray stop fails too.
        const auto expectedStops = row.stopsTransport ? std::vector<std::pair<int, int>> { { 3, 1 } }
                                                      : std::vector<std::pair<int, int>> {};
        EXPECT_EQ (playerEvents, expectedStops) << row.what;
    }
}

// Both corners start at 3. With the end at 3 the selection is the single pad (3, 3) and the click
// drops it; with the end at 5 it spans several pads and survives.
TEST (LeftToolbar, EditBoxDropsASinglePadSelectionInArrangementMode)
{
    for (auto [corner, kept] : { std::pair { 3, false }, std::pair { 5, true } })
    {
        Toolbar t;
        auto& c = t.processor.context;
        t.processor.settings.setProperty (id_timelineActive, true, nullptr);
        c.selectionActive = true;
        c.selStartCol = c.selStartRow = 3;
        c.selEndCol = c.selEndRow = corner;

        click (t.toolbar.editBoxButton, { 5.0f, 5.0f });
        EXPECT_EQ (c.selectionActive, kept) << corner;
    }
}

TEST (LeftToolbar, ButtonsFollowTheCommands)
{
    Toolbar t;
    auto& b = t.toolbar;
    auto& events = t.processor.context.modalEvents;

    // The rows run in order on one toolbar. Each "off" command follows the "on" command of the
    // same button, so it has a lit button to turn off instead of passing on the initial state.
    const std::vector<std::tuple<int, kv::Button*, bool>> rows {
        { 22, &b.editBoxButton, true }, { 23, &b.editBoxButton, false }, { 24, &b.editPageButton, true },
        { 25, &b.editPageButton, false }, { 26, &b.arrangementButton, true }, { 27, &b.arrangementButton, false },
        { 44, &b.mediaExplorerButton, true }, { 45, &b.mediaExplorerButton, false },
    };

    for (auto [command, button, on] : rows)
    {
        events.next (static_cast<ModalTypes> (command));
        EXPECT_EQ (button->on, on) << command;
        // The drawn state has to move together with the flag: 4 while on, 0 while off.
        EXPECT_EQ (button->state, on ? 4 : 0) << command;
    }
}

TEST (LeftToolbar, TimerLightsSoundsOffAndLocksTheArrangementWhilePlaying)
{
    Toolbar t;
    auto& b = t.toolbar;
    // Set up front for the last check: the arrangement button can come back lit only if the mode
    // is active.
    t.processor.settings.setProperty (id_timelineActive, true, nullptr);

    // The ticker has to be running first, otherwise the later resting check would prove nothing.
    b.ticker.start (200);
    t.processor.samplePlayer.voicesActive = true;
    b.tick();
    EXPECT_TRUE (b.soundsOffButton.on);
    EXPECT_FALSE (b.ticker.isResting()) << "sound keeps the toolbar ticking";
    t.processor.samplePlayer.voicesActive = false;
    b.tick();
    EXPECT_FALSE (b.soundsOffButton.on);
    EXPECT_TRUE (b.ticker.isResting()) << "silent and stopped, it rests";

    // The ticker is already resting here, so the direct tick() call is what lets the toolbar
    // notice the host.
    t.processor.hostPlaying = true;
    b.tick();
    EXPECT_TRUE (b.arrangementButton.disabled);

    CommandRecorder commands (t.processor.context);
    click (b.arrangementButton, { 5.0f, 5.0f });
    EXPECT_TRUE (commands.commands.empty()) << "a disabled button does not fire";

    t.processor.hostPlaying = false;
    b.tick();
    EXPECT_FALSE (b.arrangementButton.disabled);
    EXPECT_TRUE (b.arrangementButton.on) << "arrangement mode is shown again once enabled";
}

TEST (LeftToolbar, SoundsOffSilencesEveryVoiceAtOnce)
{
    Toolbar t;
    auto& slots = t.processor.context.sampleSlots;
    slots.resize (3);
    // Both flags are set so that a click which clears just one of them still fails below.
    for (auto& s : slots)
        s.playing = s.tailPlaying = true;

    click (t.toolbar.soundsOffButton, { 5.0f, 5.0f });

    // The slots must be silenced in place: clearing the list would also end the sound, and would
    // let the loop below pass without checking anything.
    EXPECT_EQ (slots.size(), 3u);
    for (auto& s : slots)
        EXPECT_FALSE (s.playing || s.tailPlaying);
}
}
