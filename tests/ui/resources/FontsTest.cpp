/*
 * Checks the program's fonts and icon constants against fixed tables and against JUCE's own font
 * reader. A font row is reached by its number or through a reference object that converts to its
 * typeface or font; it is built on first use and then shared by the whole process. That sharing
 * makes the order of tests matter to the last one, which needs a row not used before. loadTypeface
 * is also called directly, with good and with unusable bytes. The icon tests walk muiListing and
 * check code points, UTF-8 text, name order and the outlines in the icon font.
 */
#include "ui/resources/Fonts.h"
#include "ui/resources/MuiListing.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

namespace
{

TEST (Fonts, everyRowLoadsItsFamilyStyleAndFile)
{
    struct Row
    {
        kv::Fonts::TypefaceRef typeface;
        kv::Fonts::FontRef font;
        const char* family;
        const char* style;
    };

    // Pins what each member really loads, which its name does not always tell: the robotoMono
    // members report JetBrains Mono, and digitalDreamItalic reports DSEG7 Classic. A font added to
    // the class needs a row here, or the count below fails.
    const std::vector<Row> rows {
        { kv::Fonts::typefaceRoboto300, kv::Fonts::roboto300, "Roboto", "Light" },
        { kv::Fonts::typefaceRoboto300i, kv::Fonts::roboto300i, "Roboto", "Light Italic" },
        { kv::Fonts::typefaceRoboto400, kv::Fonts::roboto400, "Roboto", "Regular" },
        { kv::Fonts::typefaceRoboto400i, kv::Fonts::roboto400i, "Roboto", "Italic" },
        { kv::Fonts::typefaceRoboto500, kv::Fonts::roboto500, "Roboto", "Medium" },
        { kv::Fonts::typefaceRoboto500i, kv::Fonts::roboto500i, "Roboto", "Medium Italic" },
        { kv::Fonts::typefaceRoboto700, kv::Fonts::roboto700, "Roboto", "Bold" },
        { kv::Fonts::typefaceRoboto700i, kv::Fonts::roboto700i, "Roboto", "Bold Italic" },
        { kv::Fonts::typefaceMaterialDesign, kv::Fonts::materialDesign, "Material Icons", "Regular" },
        { kv::Fonts::typefaceLato400, kv::Fonts::lato400, "Lato", "Regular" },
        { kv::Fonts::typefaceLato700, kv::Fonts::lato700, "Lato", "Bold" },
        { kv::Fonts::typefaceLato900, kv::Fonts::lato900, "Lato", "Black" },
        { kv::Fonts::typefaceRobotoMonoLight, kv::Fonts::robotoMonoLight, "JetBrains Mono", "Light" },
        { kv::Fonts::typefaceRobotoMonoRegular, kv::Fonts::robotoMonoRegular, "JetBrains Mono", "Regular" },
        { kv::Fonts::typefaceRobotoMonoSemiBold, kv::Fonts::robotoMonoSemiBold, "JetBrains Mono", "SemiBold" },
        { kv::Fonts::typefaceRobotoMonoBold, kv::Fonts::robotoMonoBold, "JetBrains Mono", "Bold" },
        { kv::Fonts::typefaceDigitalDreamItalic, kv::Fonts::digitalDreamItalic, "DSEG7 Classic", "Italic" },
    };
    ASSERT_EQ ((int) rows.size(), kv::Fonts::numFonts);

    EXPECT_TRUE (kv::Fonts::getLoadProblems().isEmpty()) << kv::Fonts::getLoadProblems().joinIntoString ("\n");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.family) + " " + row.style);
        juce::Typeface::Ptr typeface = row.typeface;
        const juce::Font& font = row.font;

        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), row.family);
        EXPECT_EQ (typeface->getStyle(), row.style);
        EXPECT_EQ (font.getTypefacePtr(), typeface) << "the font draws with its row's typeface";
        EXPECT_EQ (font.getTypefaceName(), row.family);
        EXPECT_EQ (font.getTypefaceStyle(), row.style);
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_GT (typeface->getStringWidth ("0"), 0.0f) << "the typeface has glyphs";
    }
}

TEST (Fonts, monospacedRowsKeepEveryDigitTheSameWidth)
{
    // Counted in the order of the table above, rows 0 to 11 hold Roboto, the icons and Lato, and
    // 12 to 16 the monospaced ones. A font inserted before row 12 shifts this start, and one
    // appended at the end is tested as monospaced too.
    for (int row = 12; row < kv::Fonts::numFonts; ++row)
    {
        auto typeface = kv::Fonts::typefaceAt (row).get();
        SCOPED_TRACE (typeface->getName() + " " + typeface->getStyle());
        const auto zero = typeface->getStringWidth ("0");

        for (const char* digit : { "1", "2", "3", "4", "5", "6", "7", "8", "9" })
            EXPECT_FLOAT_EQ (typeface->getStringWidth (digit), zero) << digit;

        // Whole strings are measured as well, because kerning between neighbouring characters
        // would show only there.
        EXPECT_FLOAT_EQ (typeface->getStringWidth ("12:34"), typeface->getStringWidth ("98:76"));
    }
}

TEST (Fonts, aCopyWithAnotherHeightLeavesTheMemberAlone)
{
    // Both ways of changing a font work on a value: the conversion makes a copy to modify, and
    // withHeight returns a new font. The shared members stay at 14, while both results still draw
    // with the shared typefaces.
    juce::Font copy = kv::Fonts::roboto500;
    copy.setHeight (31.0f);
    auto other = kv::Fonts::lato700->withHeight (9.0f);

    EXPECT_FLOAT_EQ (kv::Fonts::roboto500.get().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (kv::Fonts::lato700.get().getHeight(), 14.0f);
    EXPECT_EQ (copy.getTypefacePtr(), kv::Fonts::typefaceRoboto500.get());
    EXPECT_EQ (other.getTypefacePtr(), kv::Fonts::typefaceLato700.get());
}

TEST (Fonts, readersOnSeveralThreadsGetTheSameTypefaces)
{
    std::vector<juce::Typeface::Ptr> seen (4);
    std::vector<std::thread> threads;

    // Each thread writes its own element of a vector that keeps its size, so the results need no
    // lock. The index is captured by value because the loop moves on while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = kv::Fonts::typefaceRobotoMonoBold; });

    for (auto& t : threads)
        t.join();

    for (auto& typeface : seen)
        EXPECT_EQ (typeface, kv::Fonts::typefaceRobotoMonoBold.get());
}

TEST (Fonts, fontDataThatDoesNotLoadIsReplacedByTheDefaultTypeface)
{
    const char garbage[] = "this is not a font file at all";

    struct Case
    {
        const char* shows;
        const void* data;
        size_t size;
        bool monospaced;
    };

    // The size of the garbage includes its closing zero byte. The second case pairs a null pointer
    // with size 0 and sets the monospaced flag, so both values of the flag are covered.
    for (const auto& c : { Case { "bytes that are no font", garbage, sizeof (garbage), false },
                           Case { "no bytes at all", nullptr, 0, true } })
    {
        SCOPED_TRACE (c.shows);
        auto loaded = kv::Fonts::loadTypeface ("Broken.ttf", c.data, c.size, c.monospaced);

        ASSERT_NE (loaded.typeface, nullptr);
        EXPECT_TRUE (loaded.problem.contains ("Broken.ttf")) << loaded.problem;
        EXPECT_GT (loaded.typeface->getStringWidth ("abc"), 0.0f) << "the stand-in draws text";
    }
}

TEST (Fonts, aTypefaceReadInPlaceDrawsAsJucesOwnReaderOfTheSameBytes)
{
    // The same files the program embeds, as their Debian packages install them.
    const juce::StringArray fileNames { "Roboto-Bold.ttf", "Lato-Black.ttf", "MaterialIcons-Regular.ttf",
                                        "JetBrainsMono-SemiBold.ttf", "DSEG7Classic-Italic.ttf" };
    // Pairs such as AV and To exercise kerning; the last three characters are an a with diaeresis
    // and two icon code points. A character that a font lacks is compared as well, since both
    // readers must treat it alike.
    const juce::String text = juce::String ("AVAWATTaTo Wave fi 0123 -8.8:") + juce::String::charToString (0x00e4)
                                + juce::String::charToString (0xe037) + juce::String::charToString (0xe5cd);

    for (const auto& fileName : fileNames)
    {
        SCOPED_TRACE (fileName.toStdString());
        const auto found = juce::File ("/usr/share/fonts").findChildFiles (juce::File::findFiles, true, fileName);
        ASSERT_FALSE (found.isEmpty()) << "the font's Debian package is installed by tools/install_deps.sh";

        // Declared before the typefaces of this round, so it outlives them; a typeface that reads
        // in place needs these bytes for as long as it is used.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (found.getFirst().loadFileAsData (bytes));

        const auto ours = kv::Fonts::loadTypeface (fileName, bytes.getData(), bytes.getSize(), false);
        const auto juces = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (ours.problem.isEmpty()) << ours.problem;
        ASSERT_NE (juces, nullptr);

        EXPECT_EQ (ours.typeface->getName(), juces->getName());
        EXPECT_EQ (ours.typeface->getStyle(), juces->getStyle());
        EXPECT_EQ (ours.typeface->getAscent(), juces->getAscent());
        EXPECT_EQ (ours.typeface->getDescent(), juces->getDescent());
        EXPECT_EQ (ours.typeface->getStringWidth (text), juces->getStringWidth (text)) << "advances and kerning";

        juce::Array<int> ourGlyphs, juceGlyphs;
        juce::Array<float> ourOffsets, juceOffsets;
        ours.typeface->getGlyphPositions (text, ourGlyphs, ourOffsets);
        juces->getGlyphPositions (text, juceGlyphs, juceOffsets);
        EXPECT_EQ (ourGlyphs, juceGlyphs);
        EXPECT_EQ (ourOffsets, juceOffsets);

        // Counts the outlines that hold something. Two readers that both returned empty paths
        // would agree on every glyph, so without this the loop could pass having compared nothing.
        int drawn = 0;

        for (const auto glyph : juceGlyphs)
        {
            juce::Path ourPath, jucePath;
            EXPECT_EQ (ours.typeface->getOutlineForGlyph (glyph, ourPath), juces->getOutlineForGlyph (glyph, jucePath));
            EXPECT_EQ (ourPath.toString(), jucePath.toString()) << "glyph " << glyph;
            drawn += ourPath.isEmpty() ? 0 : 1;
        }

        EXPECT_GT (drawn, 0) << "the file's glyphs were compared";
    }
}

TEST (Mui, everyConstantIsOneDistinctPrivateUseCharacter)
{
    std::set<juce::juce_wchar> seen;

    for (const auto& entry : kv::test::muiListing)
    {
        SCOPED_TRACE (entry.name);
        const juce::String& text = entry.glyph;

        ASSERT_EQ (text.length(), 1);
        EXPECT_EQ (text[0], entry.glyph.getCodePoint());
        EXPECT_GE (text[0], 0xE000);
        EXPECT_LE (text[0], 0xEB4C);
        // Code points from U+0800 to U+FFFF take three bytes in UTF-8, and the first byte is 0xE0
        // plus the top four bits. Those bits are 0xE for the whole range checked above, hence
        // 0xEE.
        EXPECT_EQ (text.getNumBytesAsUTF8(), 3u);
        EXPECT_EQ ((unsigned char) text.toRawUTF8()[0], 0xEE);
        EXPECT_STREQ (text.toRawUTF8(), entry.glyph.toUTF8());
        EXPECT_TRUE (seen.insert (text[0]).second) << "shares its character with another constant";
    }

    EXPECT_EQ (seen.size(), 932u);
}

TEST (Mui, namedGlyphsHoldTheFontsCodePoints)
{
    struct Row
    {
        const char* name;
        kv::MuiGlyph glyph;
        juce::juce_wchar codePoint;
    };

    const std::vector<Row> rows {
        { "first in the list", kv::Mui::_3d_rotation, 0xE84D },
        { "last in the list", kv::Mui::_zoom_out_map, 0xE56B },
        { "lowest code point", kv::Mui::_error, 0xE000 },
        { "highest code point", kv::Mui::_spa, 0xEB4C },
        { "checkbox ticked", kv::Mui::_check_box, 0xE834 },
        { "checkbox clear", kv::Mui::_check_box_outline_blank, 0xE835 },
        { "list tick", kv::Mui::_check, 0xE5CA },
        { "drop-down arrow", kv::Mui::_arrow_drop_down, 0xE5C5 },
        { "loop mark", kv::Mui::_cached, 0xE86A },
        { "one-shot mark", kv::Mui::_trending_flat, 0xE8E4 },
        { "play", kv::Mui::_play_arrow, 0xE037 },
        { "stop", kv::Mui::_stop, 0xE047 },
        { "previous note", kv::Mui::_expand_less, 0xE5CE },
        { "next note", kv::Mui::_expand_more, 0xE5CF },
        { "previous mapped note", kv::Mui::_chevron_left, 0xE5CB },
        { "next mapped note", kv::Mui::_chevron_right, 0xE5CC },
        { "audition", kv::Mui::_volume_up, 0xE050 },
        { "import", kv::Mui::_import_export, 0xE0C3 },
        { "clear track", kv::Mui::_clear, 0xE14C },
        { "add track", kv::Mui::_add, 0xE145 },
        { "remove track", kv::Mui::_delete, 0xE872 },
        { "load beat", kv::Mui::_folder_open, 0xE2C8 },
        { "save beat", kv::Mui::_save, 0xE161 },
        { "find by name", kv::Mui::_search, 0xE8B6 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.glyph.getCodePoint(), row.codePoint);
        EXPECT_EQ (row.glyph.toString(), juce::String::charToString (row.codePoint));
    }

    // 0xE84D splits into the bits 1110, 100001 and 001101; with the UTF-8 prefixes they become EE,
    // A1 and 8D.
    EXPECT_STREQ (kv::Mui::_3d_rotation.toUTF8(), "\xEE\xA1\x8D");
}

TEST (Mui, theListIsInByteOrderOfTheNames)
{
    // Strictly less, so a name listed twice fails too. The std::string wrappers compare
    // characters, where bare pointers would compare addresses.
    for (size_t i = 1; i < kv::test::muiListing.size(); ++i)
        EXPECT_LT (std::string (kv::test::muiListing[i - 1].name), std::string (kv::test::muiListing[i].name));
}

TEST (Mui, everyConstantHasItsOwnGlyphInTheIconFont)
{
    auto icons = kv::Fonts::typefaceMaterialDesign.get();
    // JUCE may draw a character that a typeface lacks from the fallback font, so getting an
    // outline does not prove that the icon font has it. Bounds that differ from the fallback's are
    // taken as the sign of an own glyph.
    auto fallback = juce::Font (juce::Font::getFallbackFontName(), juce::Font::getFallbackFontStyle(), 10.0f).getTypefacePtr();

    for (const auto& entry : kv::test::muiListing)
    {
        SCOPED_TRACE (entry.name);
        const auto cp = (int) entry.glyph.getCodePoint();
        juce::Path outline, fallbackOutline;

        ASSERT_TRUE (icons->getOutlineForGlyph (cp, outline));
        EXPECT_FALSE (outline.isEmpty());

        if (fallback != nullptr && fallback->getOutlineForGlyph (cp, fallbackOutline))
        {
            EXPECT_NE (outline.getBounds(), fallbackOutline.getBounds()) << "drawn by a fallback font";
        }

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        icons->getGlyphPositions (entry.glyph, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        // For one glyph the offsets hold its start and its end, so entry 1 is the advance.
        EXPECT_GT (offsets[1], 0.0f);
    }
}

TEST (Mui, aGlyphDrawnInTheIconFontPaintsPixels)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the Graphics before the image is read, so the drawing is complete
        // by then.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (kv::Fonts::materialDesign->withHeight (32.0f));
        g.drawText (kv::Mui::_play_arrow, image.getBounds(), juce::Justification::centred);
    }

    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

    // Of the 1600 pixels more than 80 and fewer than 800 must be lit, which rules out a thin mark
    // as well as a filled box.
    EXPECT_GT (lit, 80) << "the play triangle is drawn, not a thin fallback mark";
    EXPECT_LT (lit, 40 * 40 / 2);
}

} // namespace

// A font is built when it is first used, not with the others: the start-up builds only what the
// first screen shows.
TEST (Fonts, aRowIsBuiltOnItsFirstUseAlone)
{
    int unbuilt = -1;

    for (int row = kv::Fonts::numFonts; --row >= 0 && unbuilt < 0;)
        if (! kv::Fonts::isBuilt (row))
            unbuilt = row;

    // The table test uses every row, so in a process that has already run it nothing is left
    // unbuilt and this test is skipped. It checks something only when it runs before such a test
    // or by itself.
    if (unbuilt < 0)
        GTEST_SKIP() << "every row was built by an earlier test of this process";

    // Other rows may have been built already, so each is compared with its own earlier state and
    // not with false.
    std::array<bool, kv::Fonts::numFonts> before {};

    for (int row = 0; row < kv::Fonts::numFonts; ++row)
        before[(size_t) row] = kv::Fonts::isBuilt (row);

    const juce::Font font = kv::Fonts::fontAt (unbuilt);
    EXPECT_GT (font.getHeight(), 0.0f);
    EXPECT_TRUE (kv::Fonts::isBuilt (unbuilt));

    for (int row = 0; row < kv::Fonts::numFonts; ++row)
        if (row != unbuilt)
        {
            EXPECT_EQ (kv::Fonts::isBuilt (row), before[(size_t) row]) << "row " << row << " was built along";
        }
}
