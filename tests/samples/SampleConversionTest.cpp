/*
 * Measures what the loader's conversions do to audio: tempo change, transposition, varispeed
 * stretching, resampling and filtering. A synthetic signal goes through a call on a LoaderRig, and
 * the result is judged by its length, the position of its clicks, its zero crossings or its level.
 * Two tests write a loop to disk and load it with a box instead, so the ratio worked out from the
 * box's bars and tempos is covered too. The tempo ratio multiplies the length: above 1 the sound
 * gets longer.
 */
#include "SampleFixtures.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{

// Clicks every `period` frames, the first at frame 0.
Signal impulses (int period)
{
    return [period] (int, int i) { return i % period == 0 ? 1.0f : 0.0f; };
}

// Frame of the largest magnitude within [from, to).
int peakFrame (const SampleBuffer& b, int from, int to)
{
    // The comparison is strict, so the earliest of equal peaks wins. The end is clipped to the
    // buffer but `from` is not, so callers must pass a start inside it.
    int best = from;
    for (int i = from; i < std::min (to, b.length); ++i)
        if (std::abs (b.audio.getSample (0, i)) > std::abs (b.audio.getSample (0, best)))
            best = i;
    return best;
}

// Measures channel 0. The range is not clipped, so it must lie inside the buffer, and it must not
// be empty, as its size is the divisor.
double rms (const SampleBuffer& b, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.audio.getSample (0, i) * b.audio.getSample (0, i);
    return std::sqrt (sum / (to - from));
}

} // namespace

TEST (TempoConversion, OutputHasTruncatedLengthAndOnsetsStayAligned)
{
    const double rate = 48000.0;
    const int period = 12000;    // a click every quarter second
    const int frames = 96003;    // two seconds and a bit, so L x r is not whole

    for (double ratio : { 0.8, 1.0, 1.25 })
    {
        SCOPED_TRACE (ratio);
        LoaderRig rig;
        rig.loader.outputSampleRate = rate;
        auto b = makeBuffer (2, rate, frames, impulses (period));
        const auto before = b.duration;

        rig.loader.convertTempoAndTranspose (b, ratio, 0.0f);

        // The cast truncates: 96003 x 1.25 = 120003.75 gives 120003, where rounding would give
        // 120004.
        EXPECT_EQ (b.length, (int) (frames * ratio));
        EXPECT_EQ (b.audio.getNumSamples(), b.length);
        EXPECT_EQ (b.audio.getNumChannels(), 2);
        EXPECT_EQ (b.duration, before) << "conversion leaves the duration to the loader";
        EXPECT_EQ (rig.loader.getTitle(), "Converting sample");

        // The first click is under the fade-in, so the onset shows in the later clicks: each
        // lands where the ratio puts it (within the smear of a stretched click, under 3 ms),
        // not thousands of frames late as an untrimmed stretcher latency would put it.
        for (int k = 1; k < frames / period; ++k)
        {
            // At ratio 1.25 click 3 moves from frame 36000 to 45000 and is sought between 44000
            // and 46000. Clicks are at least 9600 frames apart, so a window holds one of them.
            // 96003 / 12000 is 8, so k ends at 7 and leaves out the click at 96000, three frames
            // before the end.
            const int expected = (int) (k * period * ratio);
            EXPECT_NEAR (peakFrame (b, expected - 1000, expected + 1000), expected, 128) << "click " << k;
        }

        // The source's first frames sound at the start, not after a silent gap.
        EXPECT_GT (rms (b, 0, 960), 1.0e-4);
    }
}

TEST (TempoConversion, OnsetsStayWithinTwoMillisecondsAtEveryRatio)
{
    // Short decaying bursts, not evenly spaced, on a quiet tone.
    const double rate = 44100.0;
    const int frames = 4 * 44100;
    // The step is computed after the push, from the new size: 12525, then 14025, then 11025
    // frames, giving starts at 0, 12525, 26550 and 37575. The margin of 10000 frames keeps the
    // last burst clear of the end.
    std::vector<int> starts;
    for (int p = 0; p < frames - 10000; p += 11025 + (int) (starts.size() % 3) * 1500)
        starts.push_back (p);

    const auto signal = [&starts] (int, int i)
    {
        // The tone stays at 0.05, below the 0.3 that the onset search looks for, while a burst
        // passes 0.3 on its second frame.
        float v = 0.05f * (float) std::sin (0.0157 * i);
        for (const int p : starts)
            if (i >= p && i < p + 400)
                v += 0.8f * std::exp (-(float) (i - p) / 40.0f) * std::sin ((float) (i - p) * 0.9f);
        return v;
    };

    for (double ratio : { 0.2, 0.5, 0.8, 1.25, 2.0, 3.0, 4.0, 5.0 })
    {
        SCOPED_TRACE (ratio);
        LoaderRig rig;
        rig.loader.outputSampleRate = rate;
        auto b = makeBuffer (1, rate, frames, signal);
        rig.loader.convertTempoAndTranspose (b, ratio, 0.0f);
        ASSERT_EQ (b.length, (int) (frames * ratio));

        // The first burst is under the fade-in.
        for (size_t k = 1; k < starts.size(); ++k)
        {
            const int expected = (int) std::lround (starts[k] * ratio);
            // 40 ms are 1764 frames. Even at ratio 0.2 the closest bursts are 11025 x 0.2 = 2205
            // frames apart, so the search starts after the previous onset.
            const int window = (int) (0.04 * rate);
            // Stays -1 when nothing in the window is loud enough; the loop condition stops at the
            // first hit.
            int onset = -1;

            for (int i = std::max (0, expected - window); i < std::min (b.length, expected + window) && onset < 0; ++i)
                if (std::abs (b.audio.getSample (0, i)) > 0.3f)
                    onset = i;

            // Has to stop the test here, or the -1 would be measured as an onset.
            ASSERT_GE (onset, 0) << "burst " << k;
            EXPECT_NEAR ((onset - expected) * 1000.0 / rate, 0.0, 2.0) << "burst " << k;
        }
    }
}

TEST (TempoConversion, ALoopOfAFractionalTempoFillsItsBars)
{
    // Two bars of 4/4 at 121.46 bpm; the box stores the whole tempo 121.
    LoaderRig rig;
    const double rate = 44100.0;
    // Gives 174280 frames. The stored tempo alone would make 174280 x 121 / 120 = 175732 frames at
    // 120 bpm, but two bars last 4 seconds there, or 176400 frames. The loader has to use the bars
    // to make up the missing 668.
    const int frames = (int) std::lround (2 * 4 * 60.0 / 121.46 * rate);
    const auto file = writeAudio (rig.files / "groove.wav", 1, rate, frames, sine (220.0, rate));

    // `bars` is a juce::var so that one table can hold ordinary whole numbers as well as 1e300.
    struct Case { const char* what; juce::var bars; int obpm, bpm; int expected; };
    // In the third case two bars at 100 bpm would last 4.8 seconds while the file lasts about
    // 3.95, so the bars are not believed and the plain ratio of 100 / 120 applies.
    const Case cases[] {
        { "to 120 bpm", 2, 121, 120, (int) (2 * 4 * 60.0 / 120.0 * rate) },
        { "to 90 bpm", 2, 121, 90, (int) (2 * 4 * 60.0 / 90.0 * rate) },
        { "a stored tempo the length does not bear out keeps its ratio", 2, 100, 120, (int) (frames * 100.0 / 120.0) },
        { "a length of more bars than the duration control offers keeps its ratio", 536870912, 121, 120,
          (int) (frames * 121.0 / 120.0) },
        { "as does a length too large for a whole number", 1e300, 121, 120, (int) (frames * 121.0 / 120.0) },
    };

    // Raised before use, so the cases load the same file into slots 11, 12 and on, and none
    // replaces a sound that already plays.
    int slot = 10;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto box = properties ({ { "type", 6 }, { "length", c.bars }, { "obpm", c.obpm }, { "bpm", c.bpm },
                                       { "tempoRatio", (double) c.obpm / c.bpm } });
        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), ++slot, box, false));
        const auto* buffer = rig.bufferOf (slot);
        // bufferOf() answers nullptr when the slot's index is not in the pool, so this must hold
        // before the length is read.
        ASSERT_NE (buffer, nullptr);
        EXPECT_NEAR (buffer->length, c.expected, 1);
    }
}

TEST (TempoConversion, LoopsOfEveryFractionOfATempoFillTheirBars)
{
    // Loops of one and two bars of 4/4 whose tempo has a fraction; the box stores it dropped,
    // or rounded up as a tempo taken from a file name may be.
    struct Case { const char* what; double tempo; int bars, obpm, bpm; };
    // For 138.98 stored as 138 the bar has 76155 frames. The ratio 138 / 120 would stretch it to
    // 87578, which is 622 short of the 88200 frames of a bar at 120 bpm. Tempos stored rounded up
    // err the other way.
    const Case cases[] {
        { "138.02 stored 138, 1 bar, to 120", 138.02, 1, 138, 120 },
        { "138.5 stored 138, 1 bar, to 120", 138.5, 1, 138, 120 },
        { "138.98 stored 138, 1 bar, to 120", 138.98, 1, 138, 120 },
        { "138.98 stored 138, 1 bar, to 100", 138.98, 1, 138, 100 },
        { "138.98 stored 139, 1 bar, to 120", 138.98, 1, 139, 120 },
        { "138.5 stored 139, 1 bar, to 120", 138.5, 1, 139, 120 },
        { "97.02 stored 97, 2 bars, to 120", 97.02, 2, 97, 120 },
        { "97.5 stored 97, 2 bars, to 90", 97.5, 2, 97, 90 },
        { "97.98 stored 97, 2 bars, to 120", 97.98, 2, 97, 120 },
        { "97.98 stored 98, 2 bars, to 120", 97.98, 2, 98, 120 },
    };

    const double rate = 44100.0;
    int slot = 10;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A rig for each case, because loop.wav is written anew with another length and must not
        // meet files or buffers of the previous case.
        LoaderRig rig;
        const int frames = (int) std::lround (c.bars * 4 * 60.0 / c.tempo * rate);
        const auto file = writeAudio (rig.files / "loop.wav", 1, rate, frames, sine (220.0, rate));
        const auto box = properties ({ { "type", 6 }, { "length", c.bars }, { "obpm", c.obpm }, { "bpm", c.bpm },
                                       { "tempoRatio", (double) c.obpm / c.bpm } });
        ASSERT_TRUE (rig.loader.loadFileFromDisk (file.getFullPathName(), ++slot, box, false));
        const auto* buffer = rig.bufferOf (slot);
        ASSERT_NE (buffer, nullptr);
        EXPECT_NEAR (buffer->length, c.bars * 4 * 60.0 / c.bpm * rate, 1.0);
    }
}

TEST (TempoConversion, FadesFollowTheOutputRate)
{
    struct Case { const char* shows; double outputRate; int frames; bool fades; };
    // A fade is 10 ms of the output rate, 441 frames at 44.1 kHz; three of them make 1323, the
    // shortest length that still gets fades. The buffers themselves are marked 48 kHz, where 10 ms
    // would be 480 frames.
    const Case cases[] = {
        { "441-frame fades at 44.1 kHz output", 44100.0, 44100, true },
        { "a 48 kHz file converted for 44.1 kHz output still gets 441-frame fades", 44100.0, 48000, true },
        { "exactly three fades long gets both", 44100.0, 1323, true },
        { "shorter than three fades gets none", 44100.0, 1322, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LoaderRig rig;
        rig.loader.outputSampleRate = c.outputRate;
        // With a constant input, a change of level at the edges comes from the conversion and not
        // from the signal.
        auto b = makeBuffer (1, 48000.0, c.frames, [] (int, int) { return 0.5f; });
        // Ratio 1 without transposition still applies the fades and leaves the length alone.
        rig.loader.convertTempoAndTranspose (b, 1.0, 0.0f);

        ASSERT_EQ (b.length, c.frames);
        if (c.fades)
        {
            EXPECT_EQ (b.audio.getSample (0, 0), 0.0f) << "the first frame starts the ramp at 0";
            EXPECT_LT (std::abs (b.audio.getSample (0, b.length - 1)), 0.01f);
            EXPECT_GT (std::abs (b.audio.getSample (0, 441)), 0.1f) << "the ramp ends after 441 frames";
        }
        else
        {
            // Fails if the first two frames are both 0. The last frame tells the cases apart more
            // sharply: above 0.05 here, below 0.01 after a fade-out.
            EXPECT_GT (std::abs (b.audio.getSample (0, 0) - b.audio.getSample (0, 1)) + std::abs (b.audio.getSample (0, 0)), 0.0f);
            EXPECT_GT (std::abs (b.audio.getSample (0, b.length - 1)), 0.05f) << "no fade-out";
        }
    }
}

TEST (TempoConversion, TranspositionKeepsTheLengthAndMovesThePitch)
{
    const double rate = 48000.0;
    LoaderRig rig;
    rig.loader.outputSampleRate = rate;
    auto b = makeBuffer (1, rate, 48000, sine (440.0, rate));
    rig.loader.convertTempoAndTranspose (b, 1.0, 3.0f);

    ASSERT_EQ (b.length, 48000);

    // Count upward zero crossings over the middle half second.
    int crossings = 0;
    // Starts one past 12000 because the body reads frame i - 1. The range keeps clear of the fades
    // at both ends.
    for (int i = 12001; i < 36000; ++i)
        if (b.audio.getSample (0, i - 1) < 0.0f && b.audio.getSample (0, i) >= 0.0f)
            ++crossings;

    // Three semitones up are a factor of 2^(3/12) = 1.1892, so 440 Hz becomes about 523. One
    // crossing in half a second counts as 2 Hz, so the tolerance is three crossings.
    EXPECT_NEAR (crossings / 0.5, 440.0 * 1.1892, 6.0);
}

TEST (Varispeed, ALengthBeyondTheIntRangeGivesNoAudioInsteadOfAnOverflow)
{
    struct Case { const char* shows; std::function<void (SampleLoader&, SampleBuffer&)> run; };
    // From 100 frames these ask for about 4.4e12, 1e14 and 1e14 frames, while an int ends near
    // 2.1e9. Casting such a double to int is undefined in C++, so the size has to be tested before
    // the cast.
    const Case cases[] = {
        { "resampling from a rate of a millionth of a hertz", [] (SampleLoader& l, SampleBuffer& b) { b.sampleRate = 1e-6; l.fileConvert (b, 44100.0); } },
        { "stretching at a speed of 1e-12", [] (SampleLoader& l, SampleBuffer& b) { l.stretchSample (b, 1e-12); } },
        { "a tempo ratio of 1e12", [] (SampleLoader& l, SampleBuffer& b) { l.convertTempoAndTranspose (b, 1e12, 0.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LoaderRig rig;
        auto b = makeBuffer (1, 44100.0, 100, sine (100.0, 44100.0));
        c.run (rig.loader, b);
        // Length and audio must be emptied together, as code that trusts the length would
        // otherwise read past the samples.
        EXPECT_EQ (b.length, 0);
        EXPECT_EQ (b.audio.getNumSamples(), 0);
    }
}

TEST (Varispeed, StretchAndResampleLengths)
{
    // `speedOrTarget` is the target rate when `resample` is set and the playback speed otherwise.
    struct Case { const char* shows; bool resample; double rate, speedOrTarget; int frames, expected; };
    // The results are rounded up: 1000 x 44100 / 48000 = 918.75 gives 919.
    const Case cases[] = {
        { "speed 2 halves", false, 44100.0, 2.0, 1000, 500 },
        { "speed 0.5 doubles", false, 44100.0, 0.5, 1001, 2002 },
        { "44.1 to 48 kHz", true, 44100.0, 48000.0, 44100, 48000 },
        { "48 to 44.1 kHz rounds up", true, 48000.0, 44100.0, 1000, 919 },
        { "equal rates change nothing", true, 48000.0, 48000.0, 1000, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LoaderRig rig;
        auto b = makeBuffer (2, c.rate, c.frames, sine (100.0, c.rate));
        // A copy with samples of its own, so it still holds the input after the conversion.
        const auto original = b;

        if (c.resample)
            rig.loader.fileConvert (b, c.speedOrTarget);
        else
            rig.loader.stretchSample (b, c.speedOrTarget);

        EXPECT_EQ (b.length, c.expected);
        EXPECT_EQ (b.audio.getNumSamples(), c.expected);
        EXPECT_EQ (rig.loader.getTitle(), c.resample ? "Resample file" : "Converting sample");

        // Resampling moves the buffer to the new rate. Stretching keeps the rate and changes how
        // long the sound lasts, so there the duration is recomputed: 500 / 44100 seconds at speed
        // 2.
        if (c.resample)
        {
            EXPECT_EQ (b.sampleRate, c.speedOrTarget);
        }
        else
            EXPECT_DOUBLE_EQ (b.duration, c.expected / c.rate);

        // True for the row of equal rates alone; the speeds 2 and 0.5 never equal a rate.
        if (c.rate == c.speedOrTarget)
        {
            for (int i = 0; i < c.frames; ++i)
                ASSERT_EQ (b.audio.getSample (0, i), original.audio.getSample (0, i));
        }

        // The two channels went through the same interpolator.
        for (int i = 0; i < b.length; ++i)
            ASSERT_EQ (b.audio.getSample (0, i), b.audio.getSample (1, i));
    }
}

TEST (SampleFilters, OffCasesLeaveTheAudioBitIdentical)
{
    struct Case { const char* shows; bool low; float cutoff; };
    // Half of 48000 is 24000, so the second bound is tested on the limit itself: a cut-off equal
    // to half the rate already counts as off.
    const Case cases[] = {
        { "low-pass at 0", true, 0.0f },
        { "low-pass below 0", true, -10.0f },
        { "low-pass at half the rate", true, 24000.0f },
        { "high-pass above half the rate", false, 30000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shows);
        LoaderRig rig;
        auto b = makeBuffer (2, 48000.0, 2000, sine (1000.0, 48000.0));
        const auto original = b;

        if (c.low)
            rig.loader.applyLowPassFilter (b, c.cutoff);
        else
            rig.loader.applyHighPassFilter (b, c.cutoff);

        EXPECT_EQ (rig.loader.getTitle(), "Converting sample");
        // Compared exactly, since even a filter that changes nothing audible would alter the last
        // bits.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2000; ++i)
                ASSERT_EQ (b.audio.getSample (ch, i), original.audio.getSample (ch, i));
    }
}

TEST (SampleFilters, ButterworthIsThreeDecibelsDownAtItsCutOff)
{
    const double rate = 48000.0;

    for (bool low : { true, false })
    {
        SCOPED_TRACE (low ? "low-pass" : "high-pass");
        LoaderRig rig;
        auto b = makeBuffer (1, rate, 48000, sine (1000.0, rate));
        // Measured over the second half, after the filter has settled. Those 24000 frames hold 500
        // whole periods of 1000 Hz, so no partial period skews the level.
        const auto input = rms (b, 24000, 48000);

        if (low)
            rig.loader.applyLowPassFilter (b, 1000.0f);
        else
            rig.loader.applyHighPassFilter (b, 1000.0f);

        const auto gainDb = 20.0 * std::log10 (rms (b, 24000, 48000) / input);
        // At the cut-off the amplitude falls to 1 / sqrt(2), and 20 x log10(0.7071) = -3.01 dB.
        EXPECT_NEAR (gainDb, -3.01, 0.05);

        // Far into the stop band the level drops by about 40 dB per decade.
        auto far = makeBuffer (1, rate, 48000, sine (low ? 10000.0 : 100.0, rate));
        if (low)
            rig.loader.applyLowPassFilter (far, 1000.0f);
        else
            rig.loader.applyHighPassFilter (far, 1000.0f);
        // The tone lies a decade beyond the cut-off, at 10000 Hz for the low-pass and 100 Hz for
        // the high-pass. `input` still serves as reference because both sines have the same level.
        // The bound of -35 leaves room around the nominal -40.
        EXPECT_LT (20.0 * std::log10 (rms (far, 24000, 48000) / input), -35.0);
    }
}
