/*
 * Tests the conversion of loop boxes to a new tempo against a fake loader that records requests
 * and can refuse them. A conversion picks its boxes, stops playback, saves an undo step and hands
 * the loader one job with a completion callback. The callback marks the job done, and a later
 * tick() ends the running state and hides the spinner, so callback and tick must come in that
 * order. Ticks also repeat a refused request until it is accepted or given up.
 */
#include "GridTestRig.h"

#include "state/PlayerEvents.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "ui/main/LoopTempoConverter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace velmor::test;

namespace
{

// The converter is built from context, loader and log, so it is declared after them and destroyed
// before them. The subscription captures this, which is why the destructor releases it while the
// members still exist. The project tempo starts at 120 unless a test overrides it.
struct Conversion
{
    Conversion()
    {
        context.settings.setProperty (id_bpm, 120, nullptr);
        stopsId = PlayerEvents::subscribe ([this] (PlayerEvent& e) { if (e.type == PlayerEvent::transportStop) ++stops; });
    }

    ~Conversion() { PlayerEvents::unsubscribe (stopsId); }

    // The tempo is a var so that tests can store whole numbers, fractions or zero just as a box
    // would hold them.
    void loop (int id, juce::var bpm, const char* file = "a.wav")
    {
        setBox (context, id, { { id_type, 6 }, { id_id, id }, { id_bpm, bpm }, { id_filePath, file } });
    }

    void selectPage0 (int x1, int y1, int x2, int y2) { selectCells (context, x1, y1, x2, y2); }

    Context context;
    FakeGridLoader loader;
    HookLog log;
    std::unique_ptr<LoopTempoConverter> converter = std::make_unique<LoopTempoConverter> (context, loader, log.hooks);
    int stops = 0, stopsId = -1;
};

} // namespace

TEST (LoopTempoConversion, WhichBoxesTakePart)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<juce::Identifier, juce::var>> box;
        int target;
        bool needId;
        bool expected;
    };

    // Each rejected row differs from an accepted one in a single point, so a failure names the
    // broken condition. For the fraction, 120.7 becomes 120, equals the target and needs no
    // conversion.
    const std::vector<Row> rows {
        { "a loop at another tempo with a file", { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "a.wav" } }, 120, false, true },
        { "a sample box never", { { id_type, 5 }, { id_bpm, 90 }, { id_filePath, "a.wav" } }, 120, false, false },
        { "a loop without a tempo", { { id_type, 6 }, { id_filePath, "a.wav" } }, 120, false, false },
        { "a loop already at the target", { { id_type, 6 }, { id_bpm, 120 }, { id_filePath, "a.wav" } }, 120, false, false },
        { "a fractional tempo is compared as an integer", { { id_type, 6 }, { id_bpm, 120.7 }, { id_filePath, "a.wav" } }, 120, false, false },
        { "a loop without a file", { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "" } }, 120, false, false },
        { "the selection needs an id", { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "a.wav" }, { id_id, 0 } }, 120, true, false },
        { "and takes one", { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "a.wav" }, { id_id, 4 } }, 120, true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The var made from this pointer below takes shared ownership and deletes the object when
        // it goes, so the raw pointer must not be used after that call.
        auto* object = new juce::DynamicObject();

        for (const auto& [key, value] : row.box)
            object->setProperty (key, value);

        EXPECT_EQ (LoopTempoConverter::isCandidate (juce::var (object), row.target, row.needId), row.expected);
    }
}

TEST (LoopTempoConversion, AllLoopsGoToTheProjectTempoAsOneJob)
{
    Conversion t;
    // The project tempo is cut to an integer as well: 120.7 gives the target 120, which is why box
    // 9 at 120 counts as already converted.
    t.context.settings.setProperty (id_bpm, 120.7, nullptr);
    t.loop (3, 90);
    t.loop (70, 100, "broken.wav");
    t.loop (512, 140);
    t.loop (9, 120);
    setBox (t.context, 5, { { id_type, 5 }, { id_bpm, 90 }, { id_filePath, "s.wav" } });

    t.converter->convertTempoAll();

    EXPECT_EQ (t.loader.bpmIds, (juce::Array<int> { 3, 512 })) << "the unreadable file is left out";
    EXPECT_EQ (t.loader.bpmTarget, 120);
    // Box 70 is parsed but missing from the job, so one bad file doesn't hold back the others.
    // Boxes 9 and 5 are ruled out before any parsing.
    EXPECT_EQ (t.loader.parsed, (std::vector<int> { 3, 70, 512 }));
    EXPECT_EQ (t.stops, 1);
    EXPECT_EQ (t.context.undoRedo.undoStack.size(), 1u);
    EXPECT_EQ (t.log.lines, juce::StringArray ("spinner Converting sample BPM"));
    EXPECT_TRUE (t.converter->conversionRunning);
}

TEST (LoopTempoConversion, NothingToConvertShowsNoSpinnerButStillStopsAndSaves)
{
    // At 120, box 1 is already at the target. At 30 and 201 it differs from the project tempo and
    // still no request goes out, so these values are not taken as targets. Box 2 has tempo 0 and
    // never qualifies.
    for (const int projectBpm : { 120, 30, 201 })
    {
        SCOPED_TRACE (projectBpm);
        Conversion t;
        t.context.settings.setProperty (id_bpm, projectBpm, nullptr);
        t.loop (1, 120);
        t.loop (2, 0);

        t.converter->convertTempoAll();

        EXPECT_EQ (t.loader.bpmRequests, 0);
        EXPECT_TRUE (t.log.lines.isEmpty());
        EXPECT_EQ (t.stops, 1);
        EXPECT_EQ (t.context.undoRedo.undoStack.size(), 1u);
    }
}

TEST (LoopTempoConversion, TheSelectionConvertsToTheDialogTempo)
{
    Conversion t;
    // The target for a selection comes from id_tmp, not from the project tempo of 120 set by the
    // fixture.
    t.context.settings.setProperty (id_tmp, 150, nullptr);
    t.loop (1, 90);     // (0, 0)
    t.loop (9, 90);     // (0, 1)
    t.loop (2, 150);    // (1, 0)
    t.loop (4, 90);     // (3, 0), outside
    // The corners are inclusive, covering (0, 0) to (1, 1). With eight boxes to a row, id 9 is the
    // first box of the second row, so 1, 2 and 9 are inside; 2 is already at 150 and drops out.
    t.selectPage0 (0, 0, 1, 1);

    t.converter->convertSelectedTempo();

    EXPECT_EQ (t.loader.bpmIds, (juce::Array<int> { 1, 9 }));
    EXPECT_EQ (t.loader.bpmTarget, 150);
    EXPECT_TRUE (t.context.selectionActive) << "the selection stays";

    Conversion none;
    none.converter->convertSelectedTempo();
    EXPECT_EQ (none.stops, 0) << "without a selection playback is not stopped";
    // The undo step is saved even when there is no selection to convert.
    EXPECT_EQ (none.context.undoRedo.undoStack.size(), 1u);
}

TEST (LoopTempoConversion, CompletionTellsTheViewsAndTheTimerHidesTheSpinner)
{
    Conversion t;
    BusLog bus (t.context);
    t.loop (5, 90);

    t.converter->convertTempoAll();
    // The callback is called below, so the test has to end here if the loader never received one.
    ASSERT_TRUE (t.loader.bpmDone != nullptr);
    t.converter->tick();
    EXPECT_EQ (t.log.spinnerUpdates, 1);

    t.loader.bpmDone();
    EXPECT_EQ (bus.count (bus.modal, (int) ModalTypes::projectRefresh), 1);
    EXPECT_EQ (bus.count (bus.pad, LaunchpadEvent::modelChanged), 1);
    // The callback alone doesn't end the run: it sets conversionDone, and the next tick clears
    // conversionRunning and logs "finish".
    EXPECT_TRUE (t.converter->conversionDone);

    t.converter->tick();
    EXPECT_FALSE (t.converter->conversionRunning);
    EXPECT_EQ (t.log.lines, juce::StringArray ("spinner Converting sample BPM", "finish"));
}

TEST (LoopTempoConversion, ARefusedJobIsRetriedByTheTimerOrGivenUpWithAnAlert)
{
    Conversion t;
    t.loop (1, 90);
    // The first request is refused inside convertTempoAll() and the second on the first tick; the
    // second tick makes the third request, which is accepted.
    t.loader.refusals = 2;

    t.converter->convertTempoAll();
    EXPECT_TRUE (t.converter->conversionRunning);
    t.converter->tick();
    EXPECT_EQ (t.loader.bpmRequests, 2);
    t.converter->tick();
    EXPECT_EQ (t.loader.bpmRequests, 3);
    EXPECT_EQ (t.loader.bpmIds, (juce::Array<int> { 1 })) << "accepted at the third try";

    Conversion busy;
    busy.loop (1, 90);
    busy.loader.refusals = 100000;
    busy.converter->convertTempoAll();

    // Giving up has to happen within this many ticks, so the limit is tied to the constant and not
    // to elapsed time.
    for (int i = 0; i < LoaderRetry::defaultMaxTicks; ++i)
        busy.converter->tick();

    EXPECT_FALSE (busy.converter->conversionRunning);
    EXPECT_TRUE (busy.log.lines.contains ("finish"));
    EXPECT_TRUE (busy.log.lines.contains (juce::String ("alert ") + LoaderRetry::busyTitle + "|" + LoaderRetry::busyText));

    // The count is remembered rather than spelled out, because it depends on the retry limit.
    const int requests = busy.loader.bpmRequests;
    busy.converter->tick();
    EXPECT_EQ (busy.loader.bpmRequests, requests) << "given up for good";
}

TEST (LoopTempoConversion, ACompletionFromAnotherThreadIsPostedAndSkippedOnceTheGridIsGone)
{
    Conversion t;
    t.loop (1, 90);
    t.converter->convertTempoAll();
    // A copy of the callback, which can outlive the converter and be called again after it is
    // destroyed.
    auto done = t.loader.bpmDone;

    std::thread ([done] { done(); }).join();
    // join() proves only that the callback has returned. From another thread the result is posted
    // to the message loop, so conversionDone turns true once messages are pumped.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return t.converter->conversionDone; }));

    t.converter.reset();
    std::thread ([done] { done(); }).join();
    // Lets the posted call run with the converter already destroyed; it must find that out and do
    // nothing. The direct call below covers the same case on the test's own thread. There is
    // nothing to compare, so passing means getting through without a crash.
    pumpMessages (20);
    done();
}
