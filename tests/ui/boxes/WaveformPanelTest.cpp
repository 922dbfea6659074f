/*
 * Checks the waveform panel in two ways: its static helpers for time text, grid lines, channel
 * strips and start frames are called with plain numbers, and its drawing is painted into an image
 * whose pixels are compared or counted. Painting tests set the panel's public fields first and
 * then paint, with `Thumb` supplying audio without a file. Mouse presses are passed in directly
 * and read back through `onClick`.
 */
#include "../widgets/WidgetTestSupport.h"

#include "ui/boxes/WaveformPanel.h"
#include "ui/theme/Themes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmor::test;

namespace
{

// Minutes and seconds are padded to two digits: 754.25 is 12 * 60 + 34.25 and reads 12:34.25.
TEST (WaveformPanel, TimeReadOuts)
{
    struct Case { double seconds; const char* text; };
    const Case cases[] { { 0.0, "00:00.00" }, { 65.5, "01:05.50" }, { 754.25, "12:34.25" }, { 9.5, "00:09.50" },
                         { 600.0, "10:00.00" } };

    for (const auto& c : cases)
        EXPECT_EQ (WaveformPanel::formatTime (c.seconds), c.text) << c.seconds;
}

TEST (WaveformPanel, BeatGridHasAHalfBeatLineAndStrongerBarLines)
{
    const juce::Rectangle<int> area (15, 69, 434, 136);

    const auto four = WaveformPanel::beatGridLines (area, 4, 4);
    // Four bars of four beats have 32 half beats, and the closing line makes 33. Five of them are
    // bar lines, as the right edge counts too.
    ASSERT_EQ (four.size(), 33u);
    EXPECT_EQ (std::count_if (four.begin(), four.end(), [] (auto l) { return l.bar; }), 5);
    // Lines sit on half pixels: 15 + 0.5 at the left edge, 15 + 434 + 0.5 at the right.
    EXPECT_FLOAT_EQ (four.front().x, 15.5f);
    EXPECT_FLOAT_EQ (four.back().x, 449.5f);

    const auto waltz = WaveformPanel::beatGridLines (area, 2, 3);
    // 2 bars * 3 beats * 2 halves, plus the closing line.
    EXPECT_EQ (waltz.size(), 13u);

    const auto none = WaveformPanel::beatGridLines (area, 0, 4);
    ASSERT_EQ (none.size(), 1u) << "a loop of no bars has the line at the left edge";
    EXPECT_FLOAT_EQ (none.front().x, 15.5f);
}

TEST (WaveformPanel, OneStripPerChannel)
{
    const juce::Rectangle<int> area (0, 0, 400, 136);
    EXPECT_EQ (WaveformPanel::channelStrip (area, 0, 2), juce::Rectangle<int> (0, 0, 400, 68));
    EXPECT_EQ (WaveformPanel::channelStrip (area, 1, 2), juce::Rectangle<int> (0, 68, 400, 68));
    EXPECT_EQ (WaveformPanel::channelStrip (area, 0, 1), area);
    // 136 does not divide evenly by 3, yet the last strip must still reach the bottom.
    EXPECT_EQ (WaveformPanel::channelStrip (area, 2, 3).getBottom(), 136);
}

/** A thumbnail filled at once from a stereo buffer: left loud, right quiet. */
struct Thumb
{
    Thumb()
    {
        formats.registerBasicFormats();
        juce::AudioBuffer<float> audio (2, 44100);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float v = (float) std::sin (juce::MathConstants<double>::twoPi * 5.0 * i / 44100.0);
            audio.setSample (0, i, 0.9f * v);
            audio.setSample (1, i, 0.2f * v);
        }

        // The reset fixes channels, rate and length and has to come before the block, which would
        // otherwise be cleared again.
        thumbnail.reset (2, 44100.0, audio.getNumSamples());
        thumbnail.addBlock (0, audio, 0, audio.getNumSamples());
    }

    // The thumbnail keeps references to the formats and the cache, so both are declared before it:
    // built first, destroyed last.
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache { 1 };
    juce::AudioThumbnail thumbnail { 512, formats, cache };
};

int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += closeColours (image.getPixelAt (x, y), colour, 12) ? 1 : 0;
    return n;
}

TEST (WaveformPanel, AStereoFileShowsTwoStrips)
{
    Thumb thumb;
    WaveformPanel panel;
    panel.setBounds (0, 0, 400, WaveformPanel::panelHeight + WaveformPanel::footHeight);
    panel.thumbnail = &thumb.thumbnail;

    const auto line = kv::Themes::getInstance().getCurrent().waveformLineColour;
    const auto image = paintToImage (panel);
    const int top = countColour (image, { 0, 0, 400, 68 }, line);
    const int bottom = countColour (image, { 0, 68, 400, 68 }, line);

    EXPECT_GT (bottom, 0);
    // The peaks are 0.9 and 0.2, a ratio of 4.5; asking for just over twice the pixels leaves room
    // for how lines are drawn.
    EXPECT_GT (top, 2 * bottom) << "the loud left channel fills the upper strip";

    // Playing, the same picture comes from the cached image.
    panel.playing = true;
    const auto cached = paintToImage (panel);
    EXPECT_FALSE (panel.isImageDirty());
    EXPECT_NEAR (countColour (cached, { 0, 0, 400, 68 }, line), top, top / 10 + 5);
}

TEST (WaveformPanel, WithoutAFileNoWaveformNoGridNoCursor)
{
    WaveformPanel panel;
    panel.setBounds (0, 0, 400, WaveformPanel::panelHeight + WaveformPanel::footHeight);
    // Grid and cursor have all they need except a thumbnail, so its absence alone must keep them
    // away.
    panel.loopGrid = true;
    panel.bars = 4;
    panel.cursorLength = 1000.0;
    panel.playPosition = 500.0;

    const auto& theme = kv::Themes::getInstance().getCurrent();
    const auto image = paintToImage (panel);
    EXPECT_EQ (countColour (image, { 0, 0, 400, 136 }, theme.waveformLineColour), 0);

    // A length of 0 turns the cursor off and gives a picture to compare with. At 500 of 1000 on a
    // width of 400, the cursor would stand at x = 200.
    panel.cursorLength = 0.0;
    const auto plain = paintToImage (panel);
    EXPECT_TRUE (closeColours (image.getPixelAt (200, 20), plain.getPixelAt (200, 20), 2)) << "no cursor without a file";
    panel.cursorLength = 1000.0;

    Thumb thumb;
    panel.thumbnail = &thumb.thumbnail;
    const auto withFile = paintToImage (panel);
    panel.cursorLength = 0.0;
    const auto noCursor = paintToImage (panel);
    EXPECT_FALSE (closeColours (withFile.getPixelAt (200, 20), noCursor.getPixelAt (200, 20), 8)) << "the cursor halfway";
    // Away from the cursor, at x = 100, both pictures agree, so the difference at 200 is the
    // cursor's.
    EXPECT_TRUE (closeColours (withFile.getPixelAt (100, 20), noCursor.getPixelAt (100, 20), 8));
}

TEST (WaveformPanel, AClickReportsWhereOnThePanel)
{
    WaveformPanel panel;
    panel.setBounds (15, 69, 400, WaveformPanel::panelHeight + WaveformPanel::footHeight);
    std::vector<double> clicks;
    panel.onClick = [&] (double f) { clicks.push_back (f); };

    // Positions count from the panel's own corner, not from its place at 15, 69: 200 of 400 gives
    // 0.5.
    panel.mouseDown (mouseAt (panel, { 200.0f, 50.0f }));
    panel.mouseDown (mouseAt (panel, { 0.0f, 0.0f }));
    panel.mouseDown (mouseAt (panel, { 100.0f, 138.0f }));   // the cursor's foot, below the panel

    ASSERT_EQ (clicks.size(), 2u);
    EXPECT_DOUBLE_EQ (clicks[0], 0.5);
    EXPECT_DOUBLE_EQ (clicks[1], 0.0);

    EXPECT_EQ (WaveformPanel::startFrame (0.5, 88200.0), 44100);
    // 0.3333 * 3 is 0.9999 and gives 1, so the frame is rounded, not cut off; a fraction above 1
    // stops at the length.
    EXPECT_EQ (WaveformPanel::startFrame (0.3333, 3.0), 1);
    EXPECT_EQ (WaveformPanel::startFrame (1.5, 100.0), 100);
}

} // namespace
