#include "GridTestRig.h"

#include "engine/LoopPlayerProcessor.h"
#include "engine/SamplePlayerProcessor.h"
#include "support/MessagePump.h"
#include "support/ProjectFixture.h"
#include "ui/main/TempoEditor.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

juce::uint32 fakeNow = 0;
juce::uint32 fakeClock() { return fakeNow; }

struct Bar
{
    Bar()
    {
        context.settings.setProperty (id_bpm, 120, nullptr);
        bar = std::make_unique<TempoEditor> (context, nullptr, log.hooks);
        bar->setBounds (0, 0, 140, 30);
        bar->tick();
    }

    juce::String field() const { return bar->bpmField.editor.getText(); }
    int bpm() const { return context.settings.getProperty (id_bpm); }

    Context context;
    HookLog log;
    std::unique_ptr<TempoEditor> bar;
};

} // namespace

TEST (TempoEditor, HoldingAStepButtonRepeatsAfterHalfASecondThenEveryTenth)
{
    Bar t;
    auto& up = t.bar->increaseButton;
    up.clock = &fakeClock;
    fakeNow = 1000;
    up.mouseEnter (mouseAt (up, { 2.0f, 2.0f }));
    up.mouseDown (mouseAt (up, { 2.0f, 2.0f }));
    EXPECT_EQ (t.field(), "121") << "at once";

    juce::StringArray seen;

    for (juce::uint32 ms = 50; ms <= 800; ms += 50)
    {
        fakeNow = 1000 + ms;
        up.timerCallback();
        seen.add (juce::String (ms) + ":" + t.field());
    }

    up.mouseUp (mouseAt (up, { 2.0f, 2.0f }));
    EXPECT_EQ (seen[8], "450:121");
    EXPECT_EQ (seen[9], "500:122");
    EXPECT_EQ (seen[11], "600:123");
    EXPECT_EQ (seen[15], "800:125");
    EXPECT_EQ (t.bpm(), 125);
}

TEST (TempoEditor, ReturnPutsTheShownTempoBackForOutOfRangeEntries)
{
    for (const auto* typed : { "250", "0", "" })
    {
        SCOPED_TRACE (typed);
        Bar t;
        t.bar->bpmField.editor.setText (typed, juce::dontSendNotification);
        t.bar->bpmField.onReturnKey();
        EXPECT_EQ (t.field(), "120");
        EXPECT_EQ (t.bpm(), 120);
    }

    Bar t;
    t.bar->bpmField.editor.setText ("99", juce::dontSendNotification);
    t.bar->bpmField.onReturnKey();
    EXPECT_EQ (t.bpm(), 99);
}

TEST (TempoEditor, ApplyAppearsOnlyForLoopsThatWouldChange)
{
    Bar t;
    EXPECT_FALSE (t.bar->applyButton.isVisible());

    setBox (t.context, 3, { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "l.wav" }, { id_error, true } });
    t.bar->updateApplyVisibility();
    EXPECT_FALSE (t.bar->applyButton.isVisible()) << "a loop marked with an error never counts";

    setBox (t.context, 4, { { id_type, 6 }, { id_bpm, 90 }, { id_filePath, "l.wav" } });
    t.bar->updateApplyVisibility();
    EXPECT_TRUE (t.bar->applyButton.isVisible());

    t.bar->onApply();
    ASSERT_TRUE (t.log.pendingAnswer != nullptr);
    t.log.pendingAnswer (true);
    EXPECT_FALSE (t.bar->applyButton.isVisible());
}

TEST (TempoEditor, TheChangeNoticeIsPaintedInTheWarningColour)
{
    Bar t;
    t.bar->model.blinkPhase = true;
    const auto image = paintToImage (*t.bar);
    const auto warning = kv::Themes::getInstance().getCurrent().warningColour;
    bool found = false;

    for (int y = 4; y < 26 && ! found; ++y)
        for (int x = 7; x < 69 && ! found; ++x)
            found = closeColours (image.getPixelAt (x, y), warning, 40);

    EXPECT_TRUE (found);
}

// A tempo typed while the own clock runs is a pending change: the field keeps it, the player
// takes it at the next bar line (the notice blinks then), and it is still the project tempo
// after Stop.
TEST (TempoEditor, ATempoTypedWhilePlayingTakesEffectAtTheNextBar)
{
    constexpr double rate = 48000.0;
    constexpr int blockFrames = 256;

    Context context;
    context.settings.setProperty (id_bpm, 120, nullptr);
    SamplePlayerProcessor mixer { context };
    LoopPlayerProcessor player { context, context.settings, mixer, context.modalEvents };
    mixer.prepareToPlay (rate, blockFrames, 2);
    player.prepareToPlay (rate, blockFrames);
    HookLog log;
    TempoEditor bar (context, &player, log.hooks);
    bar.setBounds (0, 0, 140, 30);

    player.startLocalPlay (-1);
    player.processBlock (blockFrames);
    bar.tick();
    ASSERT_TRUE (bar.model.playing);

    bar.bpmField.editor.setText ("130", juce::dontSendNotification);
    bar.bpmField.onReturnKey();
    bar.bpmField.onFocusLost();
    EXPECT_EQ (player.getTransport().nextBpm, 130);
    EXPECT_EQ (player.getTransport().bpm, 120) << "the bar under way keeps its tempo";

    bar.tick();
    EXPECT_EQ (bar.bpmField.editor.getText(), "130") << "the field keeps the typed tempo while it is pending";
    EXPECT_EQ (bar.model.mode, TempoBarModel::Mode::normal);

    // Past the next bar line (4 beats at 120 bpm: two seconds).
    for (int i = 0; i < (int) (2.1 * rate) / blockFrames; ++i)
        player.processBlock (blockFrames);

    EXPECT_EQ (player.getTransport().bpm, 130);
    bar.tick();
    EXPECT_EQ (bar.bpmField.editor.getText(), "130");
    EXPECT_EQ (bar.model.mode, TempoBarModel::Mode::blinking) << "the change is flagged when it takes effect";

    bar.bpmField.onFocusLost();
    player.stopLocalPlay();
    bar.tick();
    EXPECT_EQ (bar.bpmField.editor.getText(), "130");
    EXPECT_EQ ((int) context.settings.getProperty (id_bpm), 130);

    // Stopped, the bar rests; the player rings for the next start.
    EXPECT_TRUE (bar.isResting());
    player.startLocalPlay (-1);
    player.processBlock (blockFrames);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bar.model.playing; })) << "the start woke the bar";
    EXPECT_FALSE (bar.isResting());
}
