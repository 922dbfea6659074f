#include "app/PluginProcessor.h"
#include "state/Ids.h"

#include "support/ProjectFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pad_press_test
{

namespace
{

using velmor::test::addLoadedSlot;
using velmor::test::setBox;

constexpr double rate = 44100.0;
constexpr int frames = 512;
constexpr float level = 0.5f;

// A processor with a Launchpad X: MIDI from the controller goes into processBlock, audio comes out
// of its 16 output pairs.
struct Stage
{
    Stage()
    {
        p.settings.setProperty (id_launchpadType, 3, nullptr);
        p.settings.setProperty (id_bpm, 120, nullptr);
        p.prepareToPlay (rate, frames);
    }

    // One block with a Launchpad note for `pad` (velocity 0: a release) at `offset`, or none.
    void block (int pad = -1, int velocity = 0, int offset = 0)
    {
        midi.clear();

        if (pad >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, LaunchpadData::padNote (pad), (juce::uint8) velocity), offset);

        audio.clear();
        p.processBlock (audio, midi);
    }

    // The first frame of the block that sounds on a channel, -1 for silence.
    int firstSounding (int channel) const
    {
        for (int i = 0; i < frames; ++i)
            if (audio.getSample (channel, i) != 0.0f)
                return i;

        return -1;
    }

    ZBAudioProcessor p;
    juce::AudioBuffer<float> audio { 32, frames };
    juce::MidiBuffer midi;
};

// Box 1 holds a one-shot of constant level on output pair 3 (channels 6 and 7).
TEST (PadPress, AControllerPressPlaysTheOneShotAtItsFrameAndVelocity)
{
    Stage s;
    addLoadedSlot (s.p.context, 1, 20000, rate, level);

    {
        const juce::ScopedLock sl (s.p.context.sampleLock);
        s.p.context.getSample (1).outputPair = 3;
    }

    setBox (s.p.context, 1, { { id_type, 5 }, { id_id, 1 }, { id_filePath, "/generated/one-shot.wav" }, { id_off, true } });

    s.block (0, 64, 100);
    EXPECT_EQ (s.firstSounding (6), -1) << "the press is decoded after the block was mixed";

    s.block();
    EXPECT_EQ (s.firstSounding (6), 100) << "the voice starts at the press's own frame of the next block";
    EXPECT_EQ (s.firstSounding (0), -1) << "only its own output pair sounds";
    EXPECT_NEAR (s.audio.getSample (6, 200), level * 64.0f / 127.0f, 1.0e-4f);
    EXPECT_NEAR (s.audio.getSample (7, 200), level * 64.0f / 127.0f, 1.0e-4f);

    // "off" is set: the release fades the voice out over the fade time.
    s.block (0, 0, 0);
    s.block();
    const int fade = s.p.samplePlayer.fadeFrames;
    ASSERT_GT (fade, 0);
    ASSERT_LT (fade, frames);
    EXPECT_LT (s.audio.getSample (6, fade / 2), level * 64.0f / 127.0f);
    EXPECT_GT (s.audio.getSample (6, fade / 2), 0.0f) << "a fade, not a cut";
    EXPECT_EQ (s.audio.getSample (6, fade + 1), 0.0f);

    s.block();
    EXPECT_EQ (s.firstSounding (6), -1);
}

// A loop box of group 1 on pad 1 and a stop box of group 1 on pad 2: the stop box ends the loop at
// the next bar line, with a fade.
TEST (PadPress, AStopBoxPressEndsItsGroupsLoopAtTheBarWithAFade)
{
    Stage s;
    constexpr int framesPerBar = 88200; // 4 beats at 120 bpm

    addLoadedSlot (s.p.context, 2, framesPerBar, rate, level);
    setBox (s.p.context, 2, { { id_type, 6 }, { id_id, 2 }, { id_group, 1 }, { id_length, 1 }, { id_bpm, 120 },
                              { id_filePath, "/generated/loop.wav" } });
    setBox (s.p.context, 3, { { id_type, 3 }, { id_group, 1 } });

    s.block (1, 100, 0);

    for (int b = 0; b < 20 && s.p.loopPlayer.getCurrentAction (1).state != GroupAction::play; ++b)
        s.block();

    ASSERT_EQ (s.p.loopPlayer.getCurrentAction (1).state, GroupAction::play);
    s.block();
    EXPECT_GE (s.firstSounding (0), 0) << "the loop plays";

    s.block (2, 100, 0);
    EXPECT_EQ (s.p.loopPlayer.getPendingAction (1).state, GroupAction::stop);

    // Run to the bar line: the loop sounds up to it, fades, then is silent.
    bool faded = false;
    int silentBlocks = 0, soundingBlocks = 0;

    for (int b = 0; b < 2 * framesPerBar / frames && silentBlocks < 3; ++b)
    {
        s.block();

        if (s.firstSounding (0) == -1)
        {
            ++silentBlocks;
            continue;
        }

        ++soundingBlocks;

        for (int i = 1; i < frames; ++i)
        {
            const float v = s.audio.getSample (0, i);
            faded = faded || (v > 0.0f && v < s.audio.getSample (0, i - 1) && v < level * 0.9f);
        }
    }

    EXPECT_EQ (silentBlocks, 3) << "the loop stopped";
    EXPECT_GT (soundingBlocks, 150) << "it played on up to the bar line (172 blocks a bar)";
    EXPECT_TRUE (faded) << "it faded out rather than cut";
    EXPECT_EQ (s.p.loopPlayer.getCurrentAction (1).state, GroupAction::none);
}

} // namespace

} // namespace pad_press_test
