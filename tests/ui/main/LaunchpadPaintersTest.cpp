/*
 * Draws single launchpad pads with the box painters and compares pixels with colours worked out
 * from the current palette and the painters' own constants. PadImage runs one paint call on a
 * small image, and contextFor supplies the drawing context from which the painters take their
 * palette and text colours. Body colour is read at one spot clear of text and outline, other parts
 * at points of their own. Translucent colours are expected as overlaidWith what lies beneath, in
 * the order the layers go down. State is passed straight to paint, so no grid, timer or mixer
 * takes part.
 */
#include "ui/main/LaunchpadBoxPainters.h"
#include "ui/theme/ReadableText.h"

#include "GridTestSupport.h"
#include "ui/resources/GridColors.h"
#include "ui/resources/Icons.h"
#include "ui/theme/Themes.h"

namespace
{
using velmor::test::near;

/** A 60 x 60 pad drawn by one painter call on a black image. */
struct PadImage
{
    template <typename Paint>
    explicit PadImage (Paint&& paint, juce::Colour background = juce::Colours::black)
    {
        // Members are initialised before the constructor body, so image exists here although it is
        // declared last. The Graphics ends with the constructor, before at() can read a pixel.
        juce::Graphics g (image);
        // An opaque ground makes translucent paint come out as black.overlaidWith (colour), which
        // the expected values rely on.
        g.fillAll (background);
        paint (g);
    }

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }

    int countNear (juce::Colour colour, int tolerance = 12) const
    {
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                n += near (at (x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

    juce::Image image { juce::Image::ARGB, 60, 60, true };
};

const juce::Array<juce::Colour>& palette()
{
    return kv::Themes::getInstance().getCurrent().padColours;
}

LaunchpadBoxBase::BoxDrawContext contextFor (juce::Graphics& g)
{
    LaunchpadBoxBase::BoxDrawContext c { g };
    // A pointer, not a copy: the array belongs to the theme and has to stay alive while a painter
    // uses the context.
    c.padColours = &palette();
    c.padTextColour = juce::Colours::white;
    c.padErrorColour = juce::Colour (0xff123456);
    return c;
}

// A spot of the body that no text, glyph or outline covers.
constexpr int bodyX = 6, bodyY = 50;

BoxContent loopBox (int colour, int bpm)
{
    BoxContent box;
    box.type = 6;
    box.loopColor = colour;
    box.loopBpm = bpm;
    box.loopGroup = 2;
    return box;
}

TEST (LaunchpadPainters, NameSizeFollowsTheNameLength)
{
    // The size steps down at 6, 8 and 10 characters: "Snare" with 5 keeps 18, "Cowbell" with 7
    // gets 16, "Tambourin" with 9 gets 14 and "Tambourine" with 10 gets 12.
    const struct { const char* name; float size; } cases[] {
        { "", 18.0f }, { "Kick", 18.0f }, { "Snare", 18.0f }, { "Hihats", 16.0f }, { "Cowbell", 16.0f },
        { "Tambourn", 14.0f }, { "Tambourin", 14.0f }, { "Tambourine", 12.0f }, { "A much longer name", 12.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LaunchpadBoxBase::nameFontSize (c.name), c.size) << c.name;

    EXPECT_EQ (LaunchpadBoxBase::groupLabel (0), "All");
    EXPECT_EQ (LaunchpadBoxBase::groupLabel (3), "3");
}

// A stop box for every group (group 0, "All" in its panel) is labelled "All", as the note and beat
// pads label group 0; it read "0 stop".
TEST (LaunchpadPainters, AStopBoxLabelsItsGroupAndAllGroupsAsAll)
{
    const auto red1 = kv::GridColors::red1.argb;

    // The pixels above the word "stop" that differ from the body: the group label's ink.
    auto labelInk = [red1] (const PadImage& pad)
    {
        // One character per pixel, '.' for body and '#' for ink, lets two labels be compared as
        // strings. Rows 4 to 26 stop short of the word below; the label, centred on row 25, is
        // compared by its upper part.
        juce::String ink;
        for (int y = 4; y < 27; ++y)
            for (int x = 4; x < 56; ++x)
                ink << (near (pad.at (x, y), red1, 8) ? '.' : '#');
        return ink;
    };

    for (const auto& [group, label] : { std::pair { 0, "All" }, std::pair { 3, "3" } })
    {
        // C++17 does not let a lambda capture a structured binding by name, so group is copied
        // into a capture of its own.
        const PadImage pad ([group = group] (juce::Graphics& g)
        {
            BoxContent b;
            b.type = 3;
            b.stopGroup = group;
            LaunchpadStopBox().paint (contextFor (g), b, { 0, false });
        });

        // Drawn with the same font on the same machine, the reference needs no stored image and
        // follows whatever typeface is there.
        const PadImage reference ([red1, label = label] (juce::Graphics& g)
        {
            // The dark red takes a white label: the pads' dark text would not read on it.
            g.fillAll (red1);
            g.setColour (kv::textColourOn (red1, LaunchpadBoxBase::activeBoxColour));
            g.setFont (20.0f);
            g.drawText (label, 0, 0, 60, 50, juce::Justification::centred);
        });

        EXPECT_EQ (labelInk (pad), labelInk (reference)) << "group " << group;
    }
}

TEST (LaunchpadPainters, FillsTakeThePaletteErrorAndFixedColours)
{
    const auto red1 = kv::GridColors::red1.argb, red3 = kv::GridColors::red3.argb;

    // The error row sets palette colour 5 as well, so it shows that the error colour wins over the
    // pad's own. Index 99 paints no body at all, which leaves the black ground to be read.
    const struct
    {
        const char* what;
        std::function<void (juce::Graphics&)> paint;
        juce::Colour expected;
    } cases[] {
        { "note pad in palette colour 5",
          [] (juce::Graphics& g) { BoxContent b; b.type = 1; b.noteColor = 5; LaunchpadNoteBox().paint (contextFor (g), b, 36); },
          palette()[5] },
        { "sample pad in error takes the error colour",
          [] (juce::Graphics& g) { BoxContent b; b.type = 5; b.sampleColor = 5; b.error = true; LaunchpadSampleBox().paint (contextFor (g), b, {}); },
          juce::Colour (0xff123456) },
        { "tempo pad takes palette entry 17",
          [] (juce::Graphics& g) { BoxContent b; b.type = 7; LaunchpadTempoBox().paint (contextFor (g), b); },
          palette()[17] },
        { "idle stop pad is red1",
          [] (juce::Graphics& g) { BoxContent b; b.type = 3; LaunchpadStopBox().paint (contextFor (g), b, { 0, false }); },
          red1 },
        { "active stop pad is red3",
          [] (juce::Graphics& g) { BoxContent b; b.type = 3; LaunchpadStopBox().paint (contextFor (g), b, { 1, false }); },
          red3 },
        { "stopping group shows red3 in the blink phase",
          [] (juce::Graphics& g) { BoxContent b; b.type = 3; LaunchpadStopBox().paint (contextFor (g), b, { 2, true }); },
          red3 },
        { "stopping group shows red1 out of the blink phase",
          [] (juce::Graphics& g) { BoxContent b; b.type = 3; LaunchpadStopBox().paint (contextFor (g), b, { 2, false }); },
          red1 },
        { "beat pad in the blink phase shows palette entry 0",
          [] (juce::Graphics& g) { BoxContent b; b.type = 2; b.beatColor = 5; LaunchpadBeatBox().paint (contextFor (g), b, { true, false, 0.0f }); },
          juce::Colours::black.overlaidWith (palette()[0]) },
        { "pulsing beat pad fades towards the inactive colour",
          [] (juce::Graphics& g) { BoxContent b; b.type = 2; b.beatColor = 5; LaunchpadBeatBox().paint (contextFor (g), b, { false, true, 0.5f }); },
          juce::Colours::black.overlaidWith (palette()[5].interpolatedWith (LaunchpadBoxBase::inactiveColour, 0.5f)) },
        { "lifted empty pad uses the dragged-box colour",
          [] (juce::Graphics& g) { auto c = contextFor (g); c.dimmed = true; LaunchpadEmptyBox().paint (c, {}, 1, {}); },
          juce::Colours::black.overlaidWith (LaunchpadEmptyBox::draggedBoxBgColour) },
        { "palette index outside the palette is transparent",
          [] (juce::Graphics& g) { BoxContent b; b.type = 1; b.noteColor = 99; LaunchpadNoteBox().paint (contextFor (g), b, 36); },
          juce::Colours::black },
    };

    for (const auto& c : cases)
    {
        const PadImage pad (c.paint);
        EXPECT_TRUE (near (pad.at (bodyX, bodyY), c.expected, 4))
            << c.what << ": " << pad.at (bodyX, bodyY).toDisplayString (true) << " != " << c.expected.toDisplayString (true);
    }
}

TEST (LaunchpadPainters, HeldAndSelectionOutlines)
{
    // The pixel checked is two in from the left edge, where the outlines run. With held and
    // selected both set it shows the one drawn last, orange; with neither, the body colour reaches
    // it.
    const struct { const char* what; bool pressed, ready, selected; juce::Colour edge; } cases[] {
        { "held pad that can sound", true, true, false, juce::Colours::white },
        { "held pad whose output pair is missing", true, false, false, juce::Colour (0xffff4444) },
        { "selection is drawn over the held outline", true, true, true, juce::Colour (0xffffa500) },
        { "no outline", false, true, false, palette()[5] },
    };

    for (const auto& c : cases)
    {
        const PadImage pad ([&c] (juce::Graphics& g)
        {
            auto context = contextFor (g);
            context.pressed = c.pressed;
            context.ready = c.ready;
            context.selected = c.selected;
            BoxContent b;
            b.type = 5;
            b.sampleColor = 5;
            LaunchpadSampleBox().paint (context, b, {});
        });

        EXPECT_TRUE (near (pad.at (2, 30), c.edge, 6)) << c.what << ": " << pad.at (2, 30).toDisplayString (true);
    }
}

TEST (LaunchpadPainters, LoopVeilOnlyWhenThePlayerRunsAtAnotherTempo)
{
    const auto base = palette()[5];
    const auto veiled = base.overlaidWith (LaunchpadLoopBox::tempoVeilColour);

    // The player's tempo is 120 in all three rows, so the stopped row proves that a difference in
    // tempo alone does not bring the veil.
    const struct { const char* what; int bpm; bool running; juce::Colour expected; } cases[] {
        { "90 bpm loop while the player runs at 120", 90, true, veiled },
        { "loop at the player's tempo", 120, true, base },
        { "player stopped", 90, false, base },
    };

    for (const auto& c : cases)
    {
        const PadImage pad ([&c] (juce::Graphics& g)
        {
            LaunchpadLoopBox().paint (contextFor (g), loopBox (5, c.bpm), {}, { false, false, 0.0f, c.running, 120 });
        });

        EXPECT_TRUE (near (pad.at (bodyX, bodyY), c.expected, 4)) << c.what << ": " << pad.at (bodyX, bodyY).toDisplayString (true);
    }
}

TEST (LaunchpadPainters, LoopRingFollowsThePositionAndNeedsAnEnd)
{
    // The ring's right-hand point lies a quarter turn from twelve o'clock.
    const auto ringRight = [] (juce::uint32 position, juce::uint32 end)
    {
        // Clockwise from twelve, three o'clock is reached at 90 degrees. Position 100 of 1000 is
        // 36 degrees and falls short; 500 is 180 and covers it. The point 48, 30 lies 18 pixels
        // right of the centre.
        const PadImage pad ([=] (juce::Graphics& g)
        {
            LaunchpadLoopBox().paint (contextFor (g), loopBox (5, 120), { true, position, end }, { false, true, 0.0f, false, 120 });
        });
        return pad.at (48, 30);
    };

    const auto plain = palette()[5];
    // Position over end has no value for an end of 0, so that case must be settled before the
    // division.
    EXPECT_TRUE (near (ringRight (0, 0), plain, 4)) << "an end of 0 draws no ring";
    EXPECT_TRUE (near (ringRight (0, 1000), plain, 4)) << "position 0 draws an empty ring";
    EXPECT_TRUE (near (ringRight (100, 1000), plain, 4)) << "a tenth of a turn does not reach three o'clock";
    EXPECT_TRUE (near (ringRight (500, 1000), plain.overlaidWith (LaunchpadLoopBox::ringColour), 6));
    EXPECT_TRUE (near (ringRight (1000, 1000), plain.overlaidWith (LaunchpadLoopBox::ringColour), 6));
}

TEST (LaunchpadPainters, SampleProgressLineNeedsAnEnd)
{
    const auto lineAt = [] (juce::uint32 position, juce::uint32 end, int x)
    {
        const PadImage pad ([=] (juce::Graphics& g)
        {
            BoxContent b;
            b.type = 5;
            b.sampleColor = 5;
            LaunchpadSampleBox().paint (contextFor (g), b, { true, position, end });
        });
        return pad.at (x, 7);
    };

    const auto plain = palette()[5];
    // The line has two layers: the track lies over the pad and the progress over the track, so the
    // bar's colour is worked out from the track and not from the pad.
    const auto track = plain.overlaidWith (LaunchpadSampleBox::trackColour);
    const auto bar = track.overlaidWith (LaunchpadSampleBox::progressColour);
    EXPECT_TRUE (near (lineAt (0, 0, 20), plain, 3));
    // With half of the sample played, x = 20 is in the left half and lies under the bar, while x =
    // 40 is in the right half and shows the bare track.
    EXPECT_TRUE (near (lineAt (500, 1000, 20), bar, 4));
    EXPECT_TRUE (near (lineAt (500, 1000, 40), track, 4));
}

TEST (LaunchpadPainters, IconsOutsideTheTableDrawTheFirstIcon)
{
    const auto bounds = [] (int icon) { return LaunchpadBoxBase::getIconForBox (icon, 0.0f, 0.0f).getBounds(); };
    const int count = kv::Icons::getNumIcons();

    EXPECT_EQ (bounds (count), bounds (0));
    EXPECT_EQ (bounds (count + 40), bounds (0));
    EXPECT_EQ (bounds (-3), bounds (0));
    // Without this check the equalities above would also hold if every icon had the same bounds.
    EXPECT_NE (bounds (33), bounds (0));
}

TEST (LaunchpadPainters, BlinkPhaseOfALoopShowsThePlainPad)
{
    const PadImage blinking ([] (juce::Graphics& g)
    {
        auto c = contextFor (g);
        // Hover, a name and the group from loopBox are all set, so whatever of them the blink
        // phase let through would make a pixel differ.
        c.hover = true;
        auto box = loopBox (5, 120);
        box.loopName = "Groove";
        LaunchpadLoopBox().paint (c, box, {}, { true, false, 0.0f, false, 120 });
    });

    const PadImage plain ([] (juce::Graphics& g) { LaunchpadEmptyBox().paint (contextFor (g), {}, 1, {}); });
    int differing = 0;

    // All 3600 pixels are compared without tolerance, since both painters are expected to fill the
    // pad with the same palette entry.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            differing += blinking.at (x, y) == plain.at (x, y) ? 0 : 1;

    EXPECT_EQ (differing, 0) << "palette entry 0 all over, without name, glyph or group badge";
}
} // namespace
