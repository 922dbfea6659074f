/*
 * Checks how the grid maps points to pads, how grid events change its held buttons and marked pad,
 * and how events cross from other threads. An event published on the message thread is applied at
 * once, after those already waiting; one from another thread goes into the grid's inbox and is
 * applied by tick(). Most tests use GridRig, which activates the grid and records the buses. Tests
 * that need an inactive grid, or one that is destroyed early, build it by hand.
 */
#include "GridTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
using velmor::test::GridRig;
using velmor::test::setBox;
using velmor::test::addLoadedSlot;

TEST (LaunchpadEditorHits, HitTableDecidesWhatAPointHits)
{
    // Pads are 61 pixels wide on a 63-pixel step, starting at x 8 and y 74. Pad 0 thus covers x 8
    // to 68, 69 and 70 are the gap, and column 1 starts at 71. Pad 63 starts at x 8 + 7 * 63 = 449
    // and ends at 509.
    const struct { int x, y, pad; const char* what; } cases[] {
        { 8, 74, 0, "top-left pixel of pad 0" },
        { 68, 134, 0, "bottom-right pixel of pad 0" },
        { 69, 100, -1, "gap between columns 0 and 1" },
        { 70, 100, -1, "gap between columns 0 and 1" },
        { 71, 100, 1, "first pixel of column 1" },
        { 30, 71, -1, "gap between the group row and pad row 0" },
        { 30, 40, -1, "group row" },
        { 509, 575, 63, "bottom-right pixel of pad 63" },
        { 510, 575, -1, "right of the pads" },
        { 530, 100, -1, "page column" },
        { 8 + 63 * 2 + 5, 74 + 63 * 1 + 5, 10, "pad 10" },
    };

    GridRig rig;

    for (const auto& c : cases)
        EXPECT_EQ (rig.grid.getBoxNo (c.x, c.y), c.pad) << c.what;
}

TEST (LaunchpadEditorHits, BoxIdOnAPageMarksTheEditedPad)
{
    GridRig rig;
    rig.context.settings.setProperty (id_pageNo, 3, nullptr);
    const auto p = GridRig::padPoint (10);

    // Box ids count from 1 across pages of 64 pads, so pad 10 on page index 3 is 3 * 64 + 10 + 1 =
    // 203. The lookup also has a side effect: it sets editedBox to the pad, or to -1 when the
    // point hits none.
    EXPECT_EQ (rig.grid.getBoxIDatXY (p.x, p.y), 203);
    EXPECT_EQ (rig.grid.editedBox, 10);
    EXPECT_EQ (rig.grid.getBoxIDatXY (69, 100), -1);
    EXPECT_EQ (rig.grid.editedBox, -1);

    // The id 3 * 64 + 11 is 203 again, the box under p. Pad 0 of the same page is box 193 and is
    // still empty.
    setBox (rig.context, 3 * 64 + 11, { { id_type, 5 } });
    EXPECT_FALSE (rig.grid.isEmptyBoxAtXY (p.x, p.y));
    const auto p0 = GridRig::padPoint (0);
    EXPECT_TRUE (rig.grid.isEmptyBoxAtXY (p0.x, p0.y));
    BoxObjects::getBoxById (rig.context.data, 3 * 64 + 1).getDynamicObject()->removeProperty (id_type);
    EXPECT_FALSE (rig.grid.isEmptyBoxAtXY (p0.x, p0.y)) << "a box without a type counts as not empty";
}

TEST (LaunchpadEditorEvents, EventTable)
{
    // One row: events go out in order on a fresh grid, then the held buttons and the marked pad
    // are compared. The three numbers of an event are type, index and velocity. Types 2 and 3
    // press and release a pad, 4 and 5 a group button, 6 and 7 a page button, and 8 picks a
    // keyboard part.
    struct Case
    {
        const char* what;
        bool boxEdited;
        std::vector<LaunchpadEvent> events;
        // Buttons still held after the last event: pads, group buttons and page buttons. An
        // editedBox of -1 means no pad is marked.
        std::vector<int> pressedPads, pressedTop, pressedSide;
        int editedBox;
        int projectChanged;
    };

    // In the page-press row, pad 5 is held first; the page press then empties pressedPads, leaves
    // 1 in pressedSide and posts one projectChanged. Keyboard part 0 is the one a new rig starts
    // with, so choosing it keeps held pads while part 1 drops them.
    const std::vector<Case> cases {
        { "two presses and one release leave no copy", false,
          { { 2, 5, 127 }, { 2, 5, 127 }, { 3, 5, 0 } }, {}, {}, {}, -1, 0 },
        { "presses of two pads", false, { { 2, 5, 127 }, { 2, 9, 127 } }, { 5, 9 }, {}, {}, -1, 0 },
        { "a press in box editing marks the pad", true, { { 2, 5, 127 } }, { 5 }, {}, {}, 5, 0 },
        { "a release in box editing marks the pad", true, { { 2, 5, 127 }, { 3, 7, 0 } }, { 5 }, {}, {}, 7, 0 },
        { "group buttons", false, { { 4, 2, 127 }, { 4, 3, 127 }, { 5, 2, 0 } }, {}, { 3 }, {}, -1, 0 },
        { "a page press drops held pads and posts a change", false,
          { { 2, 5, 127 }, { 6, 1, 127 } }, {}, {}, { 1 }, -1, 1 },
        { "page release", false, { { 6, 1, 127 }, { 7, 1, 0 } }, {}, {}, {}, -1, 1 },
        { "a new keyboard part drops held pads", false, { { 2, 5, 127 }, { 8, 1, 0 } }, {}, {}, {}, -1, 0 },
        { "the same keyboard part keeps them", false, { { 2, 5, 127 }, { 8, 0, 0 } }, { 5 }, {}, {}, -1, 0 },
        { "event 101 forgets the marked pad", true, { { 2, 5, 127 }, { 101, 0, 0 } }, { 5 }, {}, {}, -1, 0 },
    };

    for (const auto& c : cases)
    {
        GridRig rig;
        rig.context.settings.setProperty (id_boxEdited, c.boxEdited, nullptr);
        // A selection has to exist beforehand, or the test could not see that a page press clears
        // it and other events leave it alone.
        rig.context.selectionActive = true;
        rig.context.selStartCol = rig.context.selStartRow = 1;
        rig.context.selEndCol = rig.context.selEndRow = 2;

        for (const auto& e : c.events)
            rig.context.launchpadInEvents.publish (e);

        EXPECT_EQ (rig.grid.pressedPads, c.pressedPads) << c.what;
        EXPECT_EQ (rig.grid.pressedTop, c.pressedTop) << c.what;
        EXPECT_EQ (rig.grid.pressedSide, c.pressedSide) << c.what;
        EXPECT_EQ (rig.grid.editedBox, c.editedBox) << c.what;
        EXPECT_EQ (rig.countModals (ModalTypes::projectChanged), c.projectChanged) << c.what;
        EXPECT_TRUE (rig.grid.refreshAll) << c.what;
        // The expected projectChanged count doubles as the sign that a row contains a page press.
        // A new row that posts a change for another reason would break this check.
        EXPECT_EQ (rig.context.selectionActive, c.projectChanged == 0) << c.what << ": a page press clears the selection";

        if (c.projectChanged != 0)
        {
            EXPECT_EQ (rig.context.selStartCol, -1) << c.what;
        }
    }
}

TEST (LaunchpadEditorEvents, BoxEditingMarksThePressedPadAsSelected)
{
    GridRig rig;
    rig.context.settings.setProperty (id_boxEdited, true, nullptr);
    rig.context.launchpadInEvents.publish (LaunchpadEvent { 2, 5, 127, 0 });
    // The pad cells are compared after a tick, once the mark has reached their drawing state. Pad
    // 4 is checked too, so that marking a neighbour would show.
    rig.grid.tick();

    EXPECT_TRUE (rig.grid.padCells[5]->state.selected);
    EXPECT_FALSE (rig.grid.padCells[4]->state.selected);
}

TEST (LaunchpadEditorEvents, InactiveGridIgnoresEvents)
{
    Context context;
    // Built by hand because GridRig activates its grid. Here the grid is subscribed without being
    // activated, so the event can reach the handler and must be ignored there.
    LaunchpadEditor grid { GridEngine { context, nullptr, {}, {} } };
    grid.subscribeEvents();
    context.launchpadInEvents.publish (LaunchpadEvent { 2, 5, 127, 0 });

    EXPECT_TRUE (grid.pressedPads.empty());
    EXPECT_FALSE (grid.refreshAll);

    grid.activate();
    grid.deactivate();
    context.launchpadInEvents.publish (LaunchpadEvent { 2, 5, 127, 0 });
    EXPECT_TRUE (grid.pressedPads.empty()) << "no handler runs after deactivation";
    // An id of -1 stands for no subscription, so a later activate() can tell that it has to
    // subscribe again.
    EXPECT_EQ (grid.launchpadSubscription, -1);
}

TEST (LaunchpadEditorEvents, ActivatingTwiceSubscribesOnce)
{
    GridRig rig;
    // GridRig has already activated the grid once. A second subscription would run the handler
    // twice for a single press.
    rig.grid.activate();
    rig.context.launchpadInEvents.publish (LaunchpadEvent { 2, 5, 127, 0 });
    EXPECT_EQ (rig.grid.pressedPads, std::vector<int> { 5 });
}

TEST (LaunchpadEditorEvents, StopBoxSampleOnlyForSampleAndLoopBoxesWithAnId)
{
    GridRig rig;
    // Slot 3 matches the box id 3 used below. Both the sample and its tail are set playing,
    // because stopping has to end both.
    addLoadedSlot (rig.context, 3, 1000);
    rig.context.sampleSlots.back().playing = true;
    rig.context.sampleSlots.back().tailPlaying = true;

    const auto box = [] (int type, int id)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (id_type, type);
        o->setProperty (id_id, id);
        // The var takes a counted reference to the object, so the raw pointer needs no delete.
        return juce::var (o);
    };

    rig.grid.stopBoxSample (box (1, 3));
    rig.grid.stopBoxSample (box (5, 0));
    rig.grid.stopBoxSample (juce::var());
    EXPECT_TRUE (rig.context.sampleSlots.back().playing) << "a note box, or a sample box without id, changes nothing";

    rig.grid.stopBoxSample (box (5, 3));
    EXPECT_FALSE (rig.context.sampleSlots.back().playing);
    EXPECT_FALSE (rig.context.sampleSlots.back().tailPlaying);
}

//==============================================================================
TEST (LaunchpadEditorThreads, ControllerPressesWaitForTheTimer)
{
    GridRig rig;

    // The thread plays the part of the audio thread. It is joined before the checks, so they see
    // both events queued and none applied.
    std::thread audio ([&rig]
    {
        rig.context.launchpadInEvents.publish (LaunchpadEvent { 2, 12, 127, 0 });
        rig.context.launchpadInEvents.publish (LaunchpadEvent { 6, 2, 127, 0 });
    });
    audio.join();

    EXPECT_TRUE (rig.grid.pressedPads.empty()) << "nothing is applied on the audio thread";
    EXPECT_TRUE (rig.grid.pressedSide.empty());
    EXPECT_EQ (rig.countModals (ModalTypes::projectChanged), 0) << "no ModalEvents on the audio thread";
    EXPECT_EQ (rig.grid.inbox->getNumQueued(), 2);

    // The tick applies the queue in order: pad 12 is pressed, then page button 2 drops it and
    // posts the change. In the other order pad 12 would still be held.
    rig.grid.tick();
    EXPECT_EQ (rig.grid.pressedSide, std::vector<int> { 2 });
    EXPECT_TRUE (rig.grid.pressedPads.empty()) << "the page press, applied second, dropped the held pad";
    EXPECT_EQ (rig.countModals (ModalTypes::projectChanged), 1);
}

TEST (LaunchpadEditorThreads, MouseEventsApplyQueuedOnesFirst)
{
    GridRig rig;
    std::thread audio ([&rig] { rig.context.launchpadInEvents.publish (LaunchpadEvent { 2, 12, 127, 0 }); });
    audio.join();

    // This press comes from the message thread and is applied at once, yet pad 12 waits in the
    // inbox from earlier. Draining first keeps the order 12, 20 and needs no tick.
    rig.context.launchpadInEvents.publish (LaunchpadEvent { 2, 20, 127, 0 });
    EXPECT_EQ (rig.grid.pressedPads, (std::vector<int> { 12, 20 }));
}

TEST (LaunchpadEditorThreads, AFullQueueDropsInsteadOfWaiting)
{
    GridInbox inbox;
    int accepted = 0;

    for (int i = 0; i < GridInbox::capacity + 10; ++i)
        accepted += inbox.push (LaunchpadEvent { 2, i % 64, 127, 0 }) ? 1 : 0;

    // The queue holds one event fewer than its capacity, so of capacity + 10 pushes, capacity - 1
    // are accepted and 11 dropped.
    EXPECT_EQ (accepted, GridInbox::capacity - 1);
    EXPECT_EQ (inbox.getNumDropped(), 11);

    std::vector<int> order;
    inbox.drain ([&order] (const LaunchpadEvent& e) { order.push_back (e.index); });
    ASSERT_EQ ((int) order.size(), accepted);
    // The oldest events survive and the newest are dropped: the first index is 0 and the last is
    // that of the final accepted push.
    EXPECT_EQ (order.front(), 0);
    EXPECT_EQ (order.back(), (accepted - 1) % 64);
}

// Publishes without pause on three buses while 40 grids are created, activated, ticked and
// destroyed. There is no value to compare: a delivery to a dead grid would show as a crash or in a
// thread or address checker.
TEST (LaunchpadEditorThreads, LateDeliveriesNeverReachADestroyedGrid)
{
    Context context;
    std::atomic<bool> stop { false };
    std::atomic<int> published { 0 };

    std::thread audio ([&]
    {
        while (! stop.load())
        {
            LaunchpadEvent e { 2, published.load() % 64, 127, 0 };
            context.launchpadInEvents.publish (e);
            juce::AudioPlayHead::CurrentPositionInfo info;
            info.isPlaying = (published.load() % 2) == 0;
            PosInfoEvents::publish (info);
            PlayerEvents::publish (PlayerEvent { PlayerEvent::transportStarted });
            ++published;
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        auto grid = std::make_unique<LaunchpadEditor> (GridEngine { context, nullptr, {}, {} });
        grid->activate();

        // Waits until an event is queued, so the grid is destroyed while deliveries are really
        // arriving. The limit on published events keeps the loop from waiting forever; once it is
        // passed, later rounds no longer wait.
        while (grid->inbox->getNumQueued() == 0 && published.load() < 100000)
            std::this_thread::yield();

        grid->tick();
        // Destroyed without calling deactivate() first, so the destructor itself has to end the
        // deliveries.
        grid.reset();
    }

    // The thread uses context and the atomics by reference, so it has to finish before they go out
    // of scope.
    stop = true;
    audio.join();
    SUCCEED() << published.load() << " events published";
}

TEST (LaunchpadEditorThreads, HostPlayAndPlayerEventsOnlyRequestARefresh)
{
    GridRig rig;
    // The first tick uses up the refresh that activation left, so that a later refresh can only
    // come from the event below.
    rig.grid.tick();
    ASSERT_FALSE (rig.grid.refreshAll);

    std::thread audio ([]
    {
        juce::AudioPlayHead::CurrentPositionInfo info;
        info.isPlaying = true;
        PosInfoEvents::publish (info);
    });
    audio.join();

    EXPECT_FALSE (rig.grid.hostPlaying) << "written on the message thread only";
    // Only the atomic flag in the inbox changes on the other thread; the tick takes it over,
    // clears it and updates hostPlaying.
    EXPECT_TRUE (rig.grid.inbox->refreshRequested.load());

    rig.grid.tick();
    EXPECT_TRUE (rig.grid.hostPlaying);
    EXPECT_FALSE (rig.grid.inbox->refreshRequested.load());
}
} // namespace
