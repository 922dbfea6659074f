#include "ui/theme/ReadableText.h"

#include "support/Contrast.h"
#include "ui/resources/Fonts.h"
#include "ui/theme/Themes.h"

#include <gtest/gtest.h>

namespace
{
using C = juce::Colour;
using velmor::test::measureDrawnText;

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
        { C (0xffe8e8e8), C (0xcc494848) },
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

// The faded texts as drawn, measured as a screenshot is (the strongest text pixel against the
// ground): a fade that reads at 3:1 or more stays, one that does not fades less until the text
// reaches 4.5:1, though the thin strokes of small dark text never cover a pixel fully.
TEST (ReadableText, AFadedTextThatReadsKeepsItsFadeAndOneThatDoesNotReachesFourAndAHalfToOneAsDrawn)
{
    const auto digits = juce::Font (kv::Fonts::digitalDreamItalic).withHeight (10.0f);
    const auto message = kv::currentTheme().fontRegular.withHeight (11.0f);

    struct Case
    {
        const char* what;
        C ground, text;
        float opacity;
        juce::Font font;
        const char* shown;
        bool keeps;
    };

    const Case cases[] {
        { "the dark waveform's times: 4.1:1", C (0xff3c3c3c), C (0xffe0e0e0), 0.6f, digits, "00:00.00", true },
        { "the light waveform's times: 2.6:1", C (0xffe8e8e8), C (0xff494848), 0.6f, digits, "00:02.00", false },
        { "the dark explorer's empty list: 2.99:1", C (0xff28292b), C (0xffe0e0e0), 0x66 / 255.0f, message,
          "No files found. Select a folder above.", false },
        { "the light explorer's empty list: 1.85:1", C (0xffe5e4e3), C (0xff494848), 0x66 / 255.0f, message,
          "No files found. Select a folder above.", false },
        { "a fade of a colour that itself stays under 4.5:1", C (0xffe0e0e0), C (0xff777777), 0.5f, message, "Hint", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto drawn = [&c] (C colour)
        {
            juce::Image image (juce::Image::RGB, 260, 24, false, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (c.ground);
            g.setColour (colour);
            g.setFont (c.font);
            g.drawText (c.shown, 4, 0, 252, 24, juce::Justification::centredLeft, false);
            return measureDrawnText (image, image.getBounds()).ratio;
        };

        const auto given = c.text.withMultipliedAlpha (c.opacity);
        const auto chosen = kv::fadedTextOn (c.ground, c.text, c.opacity);
        ASSERT_EQ (drawn (given) >= 3.0, c.keeps) << "the fade as drawn: " << drawn (given);

        if (c.keeps)
        {
            EXPECT_EQ (chosen, given);
            continue;
        }

        EXPECT_GE (drawn (chosen), 4.5) << chosen.toDisplayString (true);

        if (seenRatio (c.ground, c.text) >= 4.5)
        {
            EXPECT_EQ (chosen.withAlpha (1.0f), c.text) << "its own colour";
            EXPECT_LT (chosen.getFloatAlpha(), 1.0f) << "still faded, if less";
        }
        else
        {
            EXPECT_TRUE (chosen == juce::Colours::black || chosen == juce::Colours::white) << chosen.toDisplayString (true);
        }
    }
}

// A caption or pad name that reads at 3:1 or more keeps its colour; one that does not is black or
// white, whichever stands out from the ground (4.5:1 or more on any ground).
TEST (ReadableText, ATextThatReadsKeepsItsColourAndOneThatDoesNotTurnsBlackOrWhite)
{
    struct Case
    {
        const char* what;
        C ground, text, expected;
    };

    const Case cases[] {
        { "a light caption on a mid grey: 3.5:1", C (0xff888888), C (0xffffffff), C (0xffffffff) },
        { "the light theme's idle group button: 2.2:1", C (0xff8f979b), C (0xffdddddd), C (0xff000000) },
        { "the dark theme's idle group button: 3.1:1", C (0xff777777), C (0xffdddddd), C (0xffdddddd) },
        { "60 % black on crimson: 2.5:1", C (0xffb82834), C (0x99000000), C (0xffffffff) },
        { "60 % black on the dark red stop pad: 1.9:1", C (0xff891e28), C (0x99000000), C (0xffffffff) },
        { "60 % black on a bright green", C (0xff3fdc5a), C (0x99000000), C (0x99000000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto chosen = kv::textColourOn (c.ground, c.text);
        EXPECT_EQ (chosen.toDisplayString (true), c.expected.toDisplayString (true));
        EXPECT_GE (seenRatio (c.ground, chosen), chosen == c.text ? 3.0 : 4.5);
    }
}

} // namespace
