#include "ui/theme/ReadableText.h"

#include <gtest/gtest.h>

namespace
{
using C = juce::Colour;

double seenRatio (C ground, C text)
{
    return kv::contrastRatio (kv::drawnOn (ground, text), ground);
}

// A translucent text is measured as it lands on screen: JUCE's renderer rounds its blend down, and
// the dark explorer's faded message, 3.03:1 as an exact mix, is drawn at 2.98:1 (#717172).
TEST (ReadableText, ATranslucentColourIsMeasuredAsTheRendererDrawsIt)
{
    const std::pair<C, C> cases[] {
        { C (0xff28292b), C (0x66e0e0e0) },
        { C (0xffe5e4e3), C (0x66494848) },
        { C (0xff3c3c3c), C (0x99e0e0e0) },
        { C (0xffb82834), C (0x99000000) },
        { C (0xff000000), C (0x01ffffff) },
        { C (0xffffffff), C (0xfe000000) },
        { C (0xff808080), C (0xff123456) },
    };

    for (const auto& [ground, text] : cases)
    {
        juce::Image image (juce::Image::RGB, 4, 4, false, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (ground);
        g.setColour (text);
        g.fillRect (image.getBounds());

        EXPECT_EQ (kv::drawnOn (ground, text).toDisplayString (false), image.getPixelAt (1, 1).toDisplayString (false))
            << text.toDisplayString (true) << " on " << ground.toDisplayString (false);
    }

    EXPECT_EQ (kv::drawnOn (C (0xff28292b), C (0x66e0e0e0)), C (0xff717172));
}

// A text that reads (3:1 or more) keeps its colour, faded or not; one that does not takes a colour
// of 4.5:1 or more: its own colour faded less, or black or white by the ground's lightness.
TEST (ReadableText, ATextThatReadsKeepsItsColourAndOneThatDoesNotTakesOneOfFourAndAHalfToOne)
{
    struct Case
    {
        const char* what;
        C ground, text;
        float opacity;   // 1 for textColourOn
        bool keeps;
    };

    const Case cases[] {
        { "the dark waveform's times, 60 % of the text colour: 4.1:1", C (0xff3c3c3c), C (0xffe0e0e0), 0.6f, true },
        { "the light waveform's times, 60 % of the text colour: 2.6:1", C (0xffe8e8e8), C (0xff494848), 0.6f, false },
        { "the dark explorer's empty-list message, 40 %: 2.98:1 as drawn", C (0xff28292b), C (0xffe0e0e0), 0.4f, false },
        { "the light explorer's empty-list message, 40 %: 1.9:1", C (0xffe5e4e3), C (0xff494848), 0.4f, false },
        { "a fade of a colour that itself stays under 4.5:1", C (0xffe0e0e0), C (0xff777777), 0.5f, false },
        { "a light caption on a mid grey: 3.5:1", C (0xff888888), C (0xffffffff), 1.0f, true },
        { "a light caption on a mid grey: 2.2:1", C (0xff8f979b), C (0xffdddddd), 1.0f, false },
        { "60 % black on crimson: 2.5:1", C (0xffb82834), C (0x99000000), 1.0f, false },
        { "60 % black on a bright green", C (0xff3fdc5a), C (0x99000000), 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto given = c.text.withMultipliedAlpha (c.opacity);
        const auto chosen = c.opacity < 1.0f ? kv::fadedTextOn (c.ground, c.text, c.opacity)
                                             : kv::textColourOn (c.ground, c.text);

        ASSERT_EQ (seenRatio (c.ground, given) >= 3.0, c.keeps) << "the case's own colours: " << seenRatio (c.ground, given);

        if (c.keeps)
        {
            EXPECT_EQ (chosen, given);
            continue;
        }

        EXPECT_GE (seenRatio (c.ground, chosen), 4.5);

        // Faded text stays its own colour, faded no less than reads at 4.5:1.
        if (c.opacity < 1.0f && seenRatio (c.ground, c.text) >= 4.5)
        {
            EXPECT_EQ (chosen.withAlpha (1.0f), c.text.withAlpha (1.0f));
            EXPECT_LT (seenRatio (c.ground, chosen.withAlpha (chosen.getFloatAlpha() - 0.02f)), 4.5) << "faded no further than needed";
        }
        else
        {
            EXPECT_TRUE (chosen == juce::Colours::black || chosen == juce::Colours::white) << chosen.toDisplayString (true);
        }
    }
}

} // namespace
