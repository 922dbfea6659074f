/*
 * Drives a TempoBarModel without any window, through typed tempos, step buttons, taps, the Apply
 * question and the blink after a tempo change. The project tempo lives in the settings under
 * id_bpm; the transport reaches the model as the two arguments of tick, and time as a replaceable
 * clock. Questions, alerts and edits arrive as text lines in the log, and a question stays open
 * until the test calls pendingAnswer. The edit after a confirmed Apply is awaited through the
 * message loop.
 */
#include "GridTestRig.h"

#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "ui/main/TempoBarModel.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

// The clock lambda captures this, so an instance must stay where it was built. The model is
// declared last and therefore destroyed first, while the context and log it was built on still
// exist.
struct TempoBar
{
    TempoBar()
    {
        context.settings.setProperty (id_bpm, 120, nullptr);
        model = std::make_unique<TempoBarModel> (context, log.hooks);
        model->clock = [this] { return now; };
        model->tick (false, 120);
    }

    // Ids start at 100 on each call, so a second call addresses the same boxes again; other boxes
    // need ids outside that run, such as 200.
    void loops (int count, int bpm)
    {
        for (int i = 0; i < count; ++i)
            setBox (context, 100 + i, { { id_type, 6 }, { id_bpm, bpm }, { id_filePath, "l.wav" } });
    }

    int bpm() const { return context.settings.getProperty (id_bpm); }

    Context context;
    HookLog log;
    double now = 0.0;
    std::unique_ptr<TempoBarModel> model;
};

} // namespace

TEST (TempoBar, TypedTempos)
{
    const std::vector<std::tuple<const char*, const char*, int>> rows {
        { "a tempo in range is stored", "128", 128 },
        { "the lowest", "40", 40 },
        { "the highest", "200", 200 },
        { "above the range puts the shown tempo back", "250", 120 },
        { "zero does too", "0", 120 },
        { "so does an empty field", "", 120 },
    };

    for (const auto& [what, text, expected] : rows)
    {
        SCOPED_TRACE (what);
        TempoBar t;
        const auto shown = t.model->handleBpmEditorChange (text);
        EXPECT_EQ (shown, juce::String (expected));
        EXPECT_EQ (t.bpm(), expected);
    }
}

TEST (TempoBar, StepButtons)
{
    const std::vector<std::tuple<const char*, int, const char*, int, int>> rows {
        // what, shown tempo, field, step, result (0: nothing changes)
        { "up from the field", 120, "120", 1, 121 },
        { "down from the field", 120, "120", -1, 119 },
        { "an empty field steps from the shown tempo", 90, "", 1, 91 },
        { "no step below 40", 40, "40", -1, 0 },
        { "no step above 200", 200, "200", 1, 0 },
    };

    for (const auto& [what, shown, field, delta, expected] : rows)
    {
        SCOPED_TRACE (what);
        TempoBar t;
        // Setting and tick get the same tempo, so the model shows the row's value before the step:
        // with an empty field, 90 + 1 gives 91.
        t.context.settings.setProperty (id_bpm, shown, nullptr);
        t.model->tick (false, shown);
        EXPECT_EQ (t.model->step (field, delta), expected);
        EXPECT_EQ (t.bpm(), expected == 0 ? shown : expected);
    }

    TempoBar playing;
    playing.model->tick (true, 120);
    EXPECT_EQ (playing.model->step ("120", 1), 0) << "no steps while playing";
}

TEST (TempoBar, TapTempo)
{
    struct Row
    {
        const char* what;
        std::vector<double> taps;
        int lastResult;
        int storedBpm;
    };

    // The expected tempo is 60000 divided by the gap in milliseconds: 500 gives 120, 400 gives
    // 150. In the eleven-tap row the last eight run from 3000 to 5100, seven gaps of 300, hence
    // 200; the earlier gaps of 1000 would pull it down. Gaps of 1990 still form one series and
    // work out at about 30, which is raised to 40.
    const std::vector<Row> rows {
        { "four taps 500 ms apart set 120", { 0, 500, 1000, 1500 }, 120, 120 },
        { "three taps are not enough", { 0, 400, 800 }, 0, 120 },
        { "a fifth tap after 2.5 s starts a new series", { 0, 500, 1000, 1500, 4000 }, 0, 120 },
        { "four fast taps set 150", { 0, 400, 800, 1200 }, 150, 150 },
        { "only the last eight taps count",
          { 0, 1000, 2000, 3000, 3300, 3600, 3900, 4200, 4500, 4800, 5100 }, 200, 200 },
        { "slow taps are held at 40", { 0, 1990, 3980, 5970 }, 40, 40 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TempoBar t;
        int result = -1;

        for (const double at : row.taps)
        {
            t.now = at;
            result = t.model->tap();
        }

        EXPECT_EQ (result, row.lastResult);
        EXPECT_EQ (t.bpm(), row.storedBpm);
    }
}

TEST (TempoBar, ApplyAsksWithTheCountOfTheTypedTempo)
{
    TempoBar t;
    t.loops (3, 90);
    // None of these three may count: the first carries an error mark, the second has no file path
    // and the third is of type 5.
    setBox (t.context, 200, { { id_type, 6 }, { id_bpm, 100 }, { id_filePath, "e.wav" }, { id_error, true } });
    setBox (t.context, 201, { { id_type, 6 }, { id_bpm, 90 } });
    setBox (t.context, 202, { { id_type, 5 }, { id_bpm, 90 }, { id_filePath, "s.wav" } });

    EXPECT_EQ (TempoBarModel::getAffectedLoopCount (t.context.data, 120), 3);
    EXPECT_EQ (TempoBarModel::getAffectedLoopCount (t.context.data, 90), 0);
    EXPECT_EQ (TempoBarModel::getAffectedLoopCount (t.context.data, 250), 0);
    EXPECT_EQ (TempoBarModel::applyQuestion (1), "Are you sure you want to change the tempo of 1 loop in the project?");
    EXPECT_TRUE (t.model->shouldShowApply());

    bool done = false;
    t.model->apply ("150", [&] { done = true; });
    EXPECT_EQ (t.bpm(), 150) << "the typed tempo is committed before the question";
    EXPECT_EQ (t.log.lines, juce::StringArray ("confirm Apply Tempo|Are you sure you want to change the tempo of 3 loops in the project?|Apply"));

    t.log.pendingAnswer (true);
    EXPECT_TRUE (done);
    EXPECT_EQ (t.model->appliedBpm, 150);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return t.log.lines.contains ("edit 11"); }));
    EXPECT_EQ (t.log.lines[1], "close windows");
}

TEST (TempoBar, ApplyRefusals)
{
    TempoBar t;
    t.loops (1, 90);
    t.model->apply ("300");
    EXPECT_EQ (t.log.lines, juce::StringArray ("alert Invalid BPM|Please enter BPM between 40 and 200."));
    EXPECT_EQ (t.bpm(), 120);

    t.log.lines.clear();
    t.model->tick (true, 120);
    t.model->apply ("130");
    EXPECT_EQ (t.log.lines, juce::StringArray ("alert Warning|Cannot apply changes while the project is playing."));
    EXPECT_FALSE (t.model->shouldShowApply());

    TempoBar no;
    no.loops (1, 90);
    no.model->apply ("130");
    no.log.pendingAnswer (false);
    EXPECT_EQ (no.model->appliedBpm, 120);
    // The model is destroyed before messages are pumped, so anything still queued has to cope
    // without it.
    no.model.reset();
    pumpMessages (60);
    EXPECT_FALSE (no.log.lines.contains ("edit 11"));
}

TEST (TempoBar, APlayingTempoChangeBlinksFor26Ticks)
{
    TempoBar t;
    t.model->tick (true, 120);
    EXPECT_TRUE (t.model->playing);

    EXPECT_TRUE (t.model->tick (true, 128)) << "the field shows the playing tempo";
    EXPECT_EQ (t.model->shownBpm, 128);
    EXPECT_EQ (t.model->mode, TempoBarModel::Mode::blinking);

    juce::String phases = t.model->blinkPhase ? "1" : "0";

    // Starts at 1 because the tick that found the change already gave the first phase. The phase
    // is on where the tick's index modulo 4 is 0 or 3, and the last of the 26 ticks also returns
    // the mode to normal.
    for (int i = 1; i < TempoBarModel::blinkTicks; ++i)
    {
        t.model->tick (true, 128);
        phases << (t.model->blinkPhase ? "1" : "0");
    }

    EXPECT_EQ (phases, "10011001100110011001100110");
    EXPECT_EQ (t.model->mode, TempoBarModel::Mode::normal);
    EXPECT_FALSE (t.model->blinkPhase);

    EXPECT_TRUE (t.model->tick (false, 128)) << "stopped: the project tempo shows again";
    EXPECT_EQ (t.model->shownBpm, 120);
    EXPECT_EQ (t.model->mode, TempoBarModel::Mode::normal);
}
