/*
 * Checks the application's look-and-feel and its drawing helpers by looking up colour ids and by
 * painting into images and reading single pixels. A ScopedTheme switches the theme that a newly
 * built look-and-feel takes its colours from, so the order of the two decides which theme a test
 * sees; an existing one has to be told through updateLookAndFeel. Images start fully transparent
 * or filled with one known background, so that whatever was drawn can be told apart by alpha or by
 * contrast. Tooltip placement is checked as plain geometry.
 */
#include "ui/widgets/KVLookAndFeel.h"

#include "support/Contrast.h"
#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{

juce::String argb (juce::Colour c)
{
    return juce::String::toHexString ((juce::int64) c.getARGB());
}

TEST (KVLookAndFeel, ColourIdsComeFromTheCurrentTheme)
{
    for (const auto* name : { "Dark", "Light" })
    {
        velmor::test::ScopedTheme scope (name);
        auto& t = scope.theme;
        // Built after the theme is switched, because the constructor takes the colours of the
        // theme that is current at that moment.
        kv::KVLookAndFeel laf;
        const auto& b00 = t.buttons[0][0];
        const auto& b80 = t.buttons[8][0];
        const auto& b81 = t.buttons[8][1];
        const auto& s = t.selects[0][0];
        const auto& f = t.textFields[0][0];
        // A record without a border yields a fully transparent outline, whatever borderColour
        // holds, so JUCE's own drawing shows none.
        const auto selectOutline = s.drawBorder ? s.borderColour : juce::Colour (0x00000000);
        const auto listOutline = b80.drawBorder ? b80.borderColour : juce::Colour (0x00000000);

        // Many ids share one source: the menu, the list box and the toggle text take theirs from
        // button record 8, whose state 1 supplies the highlighted row. The switched-on button
        // colour is the normal fill at alpha 0x40, which is 64 of 255 or about a quarter.
        const std::pair<int, juce::Colour> rows[] = {
            { juce::ResizableWindow::backgroundColourId, t.windowBackgroundColour },
            { juce::Label::textColourId, t.textColour },
            { juce::TextButton::buttonColourId, b00.fillColour },
            { juce::TextButton::textColourOffId, b00.textColour },
            { juce::TextButton::buttonOnColourId, b00.fillColour.withAlpha ((juce::uint8) 0x40) },
            { juce::TextButton::textColourOnId, b00.textColour },
            { juce::ComboBox::backgroundColourId, s.fillColour },
            { juce::ComboBox::textColourId, s.textColour },
            { juce::ComboBox::outlineColourId, selectOutline },
            { juce::ComboBox::buttonColourId, s.textColour },
            { juce::ComboBox::arrowColourId, s.textColour },
            { juce::ComboBox::focusedOutlineColourId, selectOutline },
            { juce::PopupMenu::backgroundColourId, b80.fillColour },
            { juce::PopupMenu::textColourId, b80.textColour },
            { juce::PopupMenu::highlightedBackgroundColourId, b81.fillColour },
            { juce::PopupMenu::highlightedTextColourId, b81.textColour },
            { juce::PopupMenu::headerTextColourId, b80.textColour },
            { juce::ListBox::backgroundColourId, b80.fillColour },
            { juce::ListBox::textColourId, b80.textColour },
            { juce::ListBox::outlineColourId, listOutline },
            { juce::ToggleButton::textColourId, b80.textColour },
            { juce::ToggleButton::tickDisabledColourId, b80.textColour },
            { juce::ToggleButton::tickColourId, t.accentColour },
            { juce::TextEditor::textColourId, f.textColour },
            { juce::TextEditor::backgroundColourId, f.backgroundColour },
            { juce::TextEditor::highlightColourId, f.highlightColour },
            { juce::TextEditor::highlightedTextColourId, f.highlightedTextColour },
        };

        for (const auto& [id, colour] : rows)
            EXPECT_EQ (argb (laf.findColour (id)), argb (colour)) << name << " colour id 0x" << juce::String::toHexString (id);

        EXPECT_EQ (laf.getTypefaceForFont (juce::Font (12.0f)), kv::Fonts::typefaceRoboto400.get())
            << "Roboto 400 is the default sans-serif";
        EXPECT_EQ (laf.tooltipProps, &t.tooltip);
    }
}

TEST (KVLookAndFeel, SwitchingThemesAppliesTheNewColours)
{
    // The look-and-feel exists before the switch and still holds the earlier colours, so the
    // expectations rest on updateLookAndFeel replacing them.
    kv::KVLookAndFeel laf;
    velmor::test::ScopedTheme light ("Light");
    laf.updateLookAndFeel();
    EXPECT_EQ (argb (laf.findColour (juce::PopupMenu::backgroundColourId)), argb (light.theme.buttons[8][0].fillColour));
    EXPECT_EQ (argb (laf.findColour (juce::TextEditor::textColourId)), argb (light.theme.textFields[0][0].textColour));
}

using velmor::test::contrastRatio;

// The file choosers (Open, Save As, Export) are JUCE's own, drawn with the default look-and-feel:
// every text they draw stands out from the surface it is drawn on, in both themes.
TEST (KVLookAndFeel, FileChooserTextsAreReadableInBothThemes)
{
    // The two numbers are JUCE colour ids, looked up once per theme; a text without a surface of
    // its own is paired with the dialog background it lies on.
    struct Pair { const char* what; int text, surface; };

    const std::vector<Pair> pairs {
        { "file and folder names on the list", juce::DirectoryContentsDisplayComponent::textColourId, juce::ListBox::backgroundColourId },
        { "the selected name on its highlight", juce::DirectoryContentsDisplayComponent::highlightedTextColourId,
          juce::DirectoryContentsDisplayComponent::highlightColourId },
        { "the folder select", juce::FileBrowserComponent::currentPathBoxTextColourId,
          juce::FileBrowserComponent::currentPathBoxBackgroundColourId },
        { "the file name field on the dialog", juce::FileBrowserComponent::filenameBoxTextColourId, juce::AlertWindow::backgroundColourId },
        { "the labels on the dialog", juce::Label::textColourId, juce::AlertWindow::backgroundColourId },
        { "the dialog's title", juce::FileChooserDialogBox::titleTextColourId, juce::AlertWindow::backgroundColourId },
        { "the buttons", juce::TextButton::textColourOffId, juce::TextButton::buttonColourId },
        { "a folder tree's names", juce::DirectoryContentsDisplayComponent::textColourId, juce::TreeView::backgroundColourId },
    };

    for (const auto* name : { "Dark", "Light" })
    {
        velmor::test::ScopedTheme scope (name);
        kv::KVLookAndFeel laf;

        for (const auto& p : pairs)
            EXPECT_GE (contrastRatio (laf.findColour (p.text), laf.findColour (p.surface)), 3.0) << name << ": " << p.what;

        // A row of the file list as the list draws it: its background, then the row. The name
        // (right of the 32-pixel icon column) has pixels that stand out from the background.
        juce::TimeSliceThread scanner ("file list");
        // The scanner thread is not started and no folder is set: the contents exist only because
        // the list component needs them. They hold a reference to the thread, so it is declared
        // before them and destroyed after them.
        juce::DirectoryContentsList contents (nullptr, scanner);
        juce::FileListComponent list (contents);
        list.setLookAndFeel (&laf);

        constexpr int w = 400, h = 22;
        const auto background = list.findColour (juce::ListBox::backgroundColourId);
        juce::Image row (juce::Image::RGB, w, h, true);
        {
            juce::Graphics g (row);
            g.fillAll (background);
            laf.drawFileBrowserRow (g, w, h, {}, "Live Set.vlm", nullptr, "1 KB", "today", false, false, 0, list);
        }

        // Takes the strongest pixel, not an average: the edges of small letters blend into the
        // background, and one fully covered pixel is enough to show the text colour. The start
        // value 1 is the ratio of a row with nothing drawn.
        double strongest = 1.0;

        for (int y = 0; y < h; ++y)
            for (int x = 32; x < 200; ++x)
                strongest = std::max (strongest, contrastRatio (row.getPixelAt (x, y), background));

        EXPECT_GE (strongest, 3.0) << name << ": a file name in the list";

        // A list as wide as the chooser's has size and date columns (70 % and 80 % of the row
        // across); JUCE drew them in a fixed dark grey, 1.2:1 on the dark theme's list.
        constexpr int wide = 546;
        juce::Image wideRow (juce::Image::RGB, wide, h, true);
        {
            juce::Graphics g (wideRow);
            g.fillAll (background);
            laf.drawFileBrowserRow (g, wide, h, {}, "Live Set.vlm", nullptr, "1.2 MB", "16 Dec 2026 09:21", false, false, 0, list);
        }

        // The ranges follow from the width: 0.7 * 546 = 382.2 and 0.8 * 546 = 436.8 round to the
        // column starts 382 and 437, and each range ends 8 pixels before the next edge, at 437 - 8
        // = 429 and 546 - 8 = 538. Measuring them apart keeps a readable column from hiding a
        // faint one.
        for (const auto& [what, from, to] : { std::tuple { "size", 382, 429 }, std::tuple { "date", 437, 538 } })
        {
            double column = 1.0;

            for (int y = 0; y < h; ++y)
                for (int x = from; x < to; ++x)
                    column = std::max (column, contrastRatio (wideRow.getPixelAt (x, y), background));

            EXPECT_GE (column, 3.0) << name << ": the " << what << " column";
        }

        list.setLookAndFeel (nullptr);
    }
}

TEST (KvGraphics, TextWidthsAreWholeNumbersAndCountWhitespace)
{
    const auto font = kv::Fonts::roboto400->withHeight (13.6f);
    EXPECT_EQ (KvGraphics::getTextWidth ("", font), 0.0f);
    EXPECT_GT (KvGraphics::getTextWidth (" ", font), 0.0f);
    EXPECT_GT (KvGraphics::getTextWidth ("a  ", font), KvGraphics::getTextWidth ("a", font));

    for (const auto* text : { "i", "Loading samples", "Waiting for audio device to initialize...", "12.5kHz" })
    {
        const auto w = KvGraphics::getTextWidth (text, font);
        EXPECT_GT (w, 0.0f) << text;
        EXPECT_EQ (w, std::floor (w)) << text;
    }
}

/** Paints with `draw` into a transparent w x h image. */
template <typename Draw>
juce::Image paintImage (int w, int h, Draw&& draw)
{
    // The last argument clears the image, so pixels that draw leaves alone read as alpha 0. The
    // returned handle shares its pixels with the one painted on, and the context is gone before
    // the caller can look at them.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

TEST (KvGraphics, RounderRectangleFaceIsInsetMoreSidewaysThanVertically)
{
    const auto face = juce::Colour (0xff2040ff), rim = juce::Colour (0xffff0000);
    const auto image = paintImage (40, 20, [&] (juce::Graphics& g)
    {
        KvGraphics::draw3DRounderRectangle (g, 0, 0, 40, 20, face, face, 2.0f, 0.0f, rim, rim);
    });

    // Rim 2: the face starts 3 pixels in from the sides, 2 from the top and bottom.
    EXPECT_EQ (image.getPixelAt (2, 10), rim);
    // The face spans x from 3 to 36 and y from 2 to 17, that is 40 - 2 * 3 = 34 by 20 - 2 * 2 = 16
    // pixels. The samples lie on the middle row and column, away from any rounding of the corners.
    EXPECT_EQ (image.getPixelAt (3, 10), face);
    EXPECT_EQ (image.getPixelAt (36, 10), face);
    EXPECT_EQ (image.getPixelAt (37, 10), rim);
    EXPECT_EQ (image.getPixelAt (20, 1), rim);
    EXPECT_EQ (image.getPixelAt (20, 2), face);
    EXPECT_EQ (image.getPixelAt (20, 17), face);
    EXPECT_EQ (image.getPixelAt (20, 18), rim);

    const auto faceOnly = paintImage (40, 20, [&] (juce::Graphics& g)
    {
        KvGraphics::draw3DRounderRectangle (g, 0, 0, 40, 20, face, face, 0.0f, 0.0f, rim, rim);
    });
    EXPECT_TRUE (velmor::test::closeColours (faceOnly.getPixelAt (0, 0), face)) << "without a rim the face covers everything";
    EXPECT_TRUE (velmor::test::closeColours (faceOnly.getPixelAt (39, 19), face));
}

TEST (KvGraphics, StandardRectWithoutRadius)
{
    const auto fill = juce::Colour (0xff00ff00), border = juce::Colour (0xff0000ff);
    const auto plain = paintImage (20, 10, [&] (juce::Graphics& g) { KvGraphics::standardRect (g, 0, 0, 20, 10, 0, 0, fill, border); });
    EXPECT_EQ (plain.getPixelAt (0, 0), fill);
    EXPECT_EQ (plain.getPixelAt (19, 9), fill);

    // Border 2: the outline is centred on the edge inset by 1, so it covers pixels 0 and 1.
    const auto framed = paintImage (20, 10, [&] (juce::Graphics& g) { KvGraphics::standardRect (g, 0, 0, 20, 10, 2, 0, fill, border); });
    EXPECT_EQ (framed.getPixelAt (0, 5), border);
    EXPECT_EQ (framed.getPixelAt (1, 5), border);
    EXPECT_EQ (framed.getPixelAt (2, 5), fill);
    EXPECT_EQ (framed.getPixelAt (0, 0), border) << "mitred corner";
}

TEST (KVLookAndFeel, TooltipOpensAwayFromTheNearerEdgesAndStaysInside)
{
    kv::KVLookAndFeel laf;
    const auto& r = *laf.tooltipProps;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const auto probe = laf.getTooltipBounds ("Icon picker", { 100, 100 }, parent);
    const int w = probe.getWidth(), h = probe.getHeight();

    const auto font = r.font.withHeight (r.fontSize);
    // The text width is rounded before the fixed 6 is added, then margin and padding count once
    // for each side, and the cast drops the remaining fraction. In another order the result could
    // differ by a pixel.
    EXPECT_EQ (w, (int) ((float) (kv::roundHalfAway (KvGraphics::getTextWidth ("Icon picker", font)) + 6)
                         + 2.0f * r.marginX + 2.0f * r.paddingX));
    EXPECT_EQ (h, (int) ((float) kv::roundHalfAway (font.getHeight()) + 2.0f * r.marginY + 2.0f * r.paddingY));

    struct Case { const char* shows; juce::Point<int> pointer; juce::Point<int> topLeft; };
    // Each axis is decided on its own by the half the pointer is in, with the centre counted to
    // the upper left. Towards the right and below the offset is 24 and 6, so { 100, 100 } gives {
    // 124, 106 }; towards the left and above the tooltip ends 12 and 6 before the pointer. Thus {
    // 990, 10 } opens left but below, since 10 is under 400.
    const Case cases[] = {
        { "upper left: right of and below the pointer", { 100, 100 }, { 124, 106 } },
        { "lower right: left of and above", { 900, 700 }, { 900 - (w + 12), 700 - (h + 6) } },
        { "exactly at the centre counts as upper left", { 500, 400 }, { 524, 406 } },
        { "near the right edge of the upper half", { 990, 10 }, { 990 - (w + 12), 16 } },
        { "pushed back inside at the top", { 900, 420 }, { 900 - (w + 12), std::max (0, 420 - (h + 6)) } },
        { "pushed back inside at the left", { 2, 790 }, { 26, 790 - (h + 6) } },
        { "pushed back inside at the bottom", { 10, 799 }, { 34, 799 - (h + 6) } },
        { "clamped when it would leave the bottom", { 10, 395 }, { 34, 401 } },
    };

    for (const auto& c : cases)
    {
        const auto b = laf.getTooltipBounds ("Icon picker", c.pointer, parent);
        EXPECT_EQ (b.getPosition(), c.topLeft) << c.shows;
        EXPECT_TRUE (parent.contains (b)) << c.shows;
    }

    EXPECT_EQ (laf.getTooltipBounds ("Icon picker", { 10, 10 }, { 0, 0, 20, 20 }), juce::Rectangle<int> (0, 0, 20, 20))
        << "never larger than the area";
}

TEST (KVLookAndFeel, PopupSeparatorIsOneRowAtLowAlpha)
{
    kv::KVLookAndFeel laf;
    const auto text = laf.findColour (juce::PopupMenu::textColourId);
    const auto image = paintImage (100, 9, [&] (juce::Graphics& g)
    {
        // The first flag asks for a separator. Nine rows have an exact middle, row 4, so the line
        // fills one row of pixels instead of being spread over two. 0x4c is 76 of 255, about 30 %.
        laf.drawPopupMenuItem (g, { 0, 0, 100, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });

    for (int y = 0; y < 9; ++y)
    {
        const auto pixel = image.getPixelAt (50, y);
        EXPECT_EQ (pixel.getAlpha(), y == 4 ? 0x4c : 0) << "row " << y;
        EXPECT_EQ (image.getPixelAt (2, y).getAlpha(), 0) << "inset 5 at the left, row " << y;
    }

    // ARGB images store colours multiplied by alpha, so at this low alpha the channels lose
    // precision and an exact comparison could fail.
    EXPECT_TRUE (velmor::test::closeColours (image.getPixelAt (50, 4), text.withAlpha ((juce::uint8) 0x4c)));
}

TEST (KVLookAndFeel, DisabledPopupItemTextHasHalfItsAlpha)
{
    kv::KVLookAndFeel laf;
    const auto draw = [&] (bool active)
    {
        return paintImage (200, 24, [&] (juce::Graphics& g)
        {
            // The row is not highlighted, so the alpha found comes from the letters and not from a
            // background. Wide capital letters have strokes that cover whole pixels, without which
            // the largest alpha would stay below that of the text.
            laf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, false, false, false, "MMMMMMMM", {}, nullptr, nullptr);
        });
    };

    const auto maxAlpha = [] (const juce::Image& image)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };

    const auto textAlpha = (int) laf.findColour (juce::PopupMenu::textColourId).getAlpha();
    EXPECT_EQ (maxAlpha (draw (true)), textAlpha);
    // An opaque text has 255 / 2 = 127 in whole numbers, while 127.5 may also be rounded to 128;
    // the tolerance of 1 takes both.
    EXPECT_NEAR (maxAlpha (draw (false)), textAlpha / 2, 1);
}

} // namespace
