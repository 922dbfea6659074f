/*
 * Checks the icon table of 326 rows and the Icons registry that turns those rows into paths, fits
 * them into boxes and paints them. The table tests come down to raw bytes, names and search
 * keywords; the registry tests then rely on the same row numbers, with isBlankRow telling which
 * rows have no outline. Fitting scales a copy of a stored path, so the one shared set of paths
 * must stay unchanged, also when several threads ask for it at once. The last test draws the whole
 * table on a sheet for checking by eye.
 */
#include "ui/resources/Fonts.h"
#include "ui/resources/Icons.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Rows 0 and 39 and the run from 265 to 299 make 2 + 35 = 37 blank rows. A new icon placed in one
// of them has to be taken out of this condition, and the outline count of 289 below changes with
// it.
bool isBlankRow (int row)
{
    return row == 0 || row == 39 || (row >= 265 && row <= 299);
}

TEST (IconTable, rowsBlanksAndOutlineFraming)
{
    // The loop below runs over a fixed 326 rows, so both the table and the constant must agree
    // with that number before it starts.
    ASSERT_EQ (kv::allIconsData.size(), 326u);
    ASSERT_EQ (kv::numIcons, 326);
    std::set<std::string> outlines;

    for (int row = 0; row < 326; ++row)
    {
        SCOPED_TRACE (row);
        const auto& icon = kv::allIconsData[(size_t) row];

        if (isBlankRow (row))
        {
            EXPECT_EQ (icon.pathData, nullptr);
            EXPECT_EQ (icon.size, 0u);
            EXPECT_EQ (icon.name, "Blank");
            EXPECT_EQ (icon.keywords, "blank null none empty");
            continue;
        }

        ASSERT_NE (icon.pathData, nullptr);
        // Two bytes at the front and three at the end are checked below. A size above 5 keeps
        // these from overlapping, leaves something between them, and keeps n - 3 from wrapping
        // round.
        ASSERT_GT (icon.size, 5u);
        const auto* d = icon.pathData;
        const auto n = (size_t) icon.size;
        EXPECT_EQ (d[0], 'n') << "non-zero winding";
        EXPECT_EQ (d[1], 'm');
        EXPECT_EQ (d[n - 3], 'e');
        EXPECT_EQ (d[n - 2], 0);
        EXPECT_EQ (d[n - 1], 0);
        EXPECT_NE (icon.name, "Blank");
        // The length is passed explicitly because outline data contains zero bytes, at which a
        // plain C string would stop. The set's insert reports false when the same bytes came from
        // an earlier row.
        EXPECT_TRUE (outlines.insert (std::string (reinterpret_cast<const char*> (d), n)).second) << "outline shared with another row";

        // Splitting at each blank turns a double, leading or trailing blank into an empty token,
        // which the last check of the loop looks for.
        const auto words = juce::StringArray::fromTokens (icon.keywords, " ", "");
        EXPECT_TRUE (icon.keywords.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789- ")) << icon.keywords;
        EXPECT_GE (icon.keywords.length(), 3);
        EXPECT_LE (icon.keywords.length(), 113);
        EXPECT_LE (words.size(), 17);
        EXPECT_FALSE (words.contains ("")) << "single blanks, none at the ends";
    }

    // 326 rows less the 37 blank ones leave 289, each with an outline of its own.
    EXPECT_EQ (outlines.size(), 289u);
}

TEST (IconTable, namesAndKeywordsThatReadersRelyOn)
{
    struct Row
    {
        int index;
        const char* name;
        const char* keywords; // nullptr: not pinned
    };

    const std::vector<Row> rows {
        { 0, "Blank", "blank null none empty" },
        { 1, "Save", "file save document store" },
        { 3, "New", "new file document create add" },
        { 6, "Sound Off", "mute sound audio off silence" },
        { 17, "Sample", nullptr },
        { 18, "Loop", nullptr },
        { 21, "Empty", "empty blank none" },
        { 31, "Search", "search find" },
        { 33, "Play", nullptr },
        { 34, "Stop", "stop pause square controls" },
        { 42, "Hi-Hats", "hh hihat hihats cymbal cymbals drum percussion kit set rhythm" },
        { 44, "Drum Set", nullptr },
        { 45, "Drum Set", nullptr },
        { 46, "Drum Set", nullptr },
        { 47, "E-Percussion", "epercussion electronic percussion drumset kit drums instrument band music rhythm" },
        { 50, "Kick Drum", "kick bass drum percussion rhythm" },
        { 62, "Hi-Hat Closed", "hhc hihat closed cymbal percussion drum rhythm" },
        { 64, "Hi-Hat Closed", "hhc hihat closed cymbal percussion rhythm" },
        { 125, "Guiro", nullptr },
        { 126, "Violin", "violin string instrument melody" },
        { 163, "Piano", "piano keyboard instrument keys melody" },
        { 178, "Flute", "flute wind instrument melody" },
        { 182, "Trumpet", "trumpet brass wind instrument melody" },
        { 211, "iPod Headphones", "ipod mp3 player headphones portable music audio device digital classic retro earphones playback" },
        { 224, "Block Matrix Meter", "led meter block meter matrix display level vu-meter spectrum analyzer audio bar graph step sequencer music signal" },
        { 255, "Tape Deck 1", "reel to reel boombox radio music" },
        { 264, "Vibra Slap", nullptr },
        { 300, "Copy", nullptr },
        { 302, "Cut", "cut" },
        { 321, "Stop", "stop" },
        { 325, "Preview Off", "preview off" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.index);
        const auto& icon = kv::allIconsData[(size_t) row.index];
        EXPECT_EQ (icon.name, row.name);

        // Where the keywords are not pinned, they must still start with the first word of the name
        // in lower case and without hyphens: for Drum Set that is drum. A name of one word, such
        // as Sample, is used whole.
        if (row.keywords != nullptr)
        {
            EXPECT_EQ (icon.keywords, row.keywords);
        }
        else
            EXPECT_TRUE (icon.keywords.startsWith (icon.name.toLowerCase().upToFirstOccurrenceOf (" ", false, false)
                                                       .removeCharacters ("-")))
                << icon.keywords;
    }

    // These pairs mirror neighbouring table rows, Sample and Loop at 17 and 18, Play and Stop at
    // 33 and 34. Only the distance within a pair is checked here, not the value itself.
    EXPECT_EQ (static_cast<int> (kv::Icon::sample) + 1, static_cast<int> (kv::Icon::loop));
    EXPECT_EQ (static_cast<int> (kv::Icon::play) + 1, static_cast<int> (kv::Icon::stop));
}

TEST (IconRegistry, theWorkedTriangleLandsOnItsPoints)
{
    juce::Path triangle;
    // The triangle is 440 wide and 560 high. In a box of 28 by 28 the height decides the scale, 28
    // / 560 = 0.05, so the width becomes 22 and the 6 left over are split into 3 on either side.
    // That gives x from 3 to 25.
    triangle.startNewSubPath (320.0f, -200.0f);
    triangle.lineTo (320.0f, -760.0f);
    triangle.lineTo (760.0f, -480.0f);
    triangle.closeSubPath();

    std::vector<juce::Point<float>> points;
    const auto fitted = kv::Icons::fitIntoBox (triangle, 0.0f, 0.0f, 28.0f, 28.0f);
    juce::Path::Iterator it (fitted);

    // Closing the path is an element of its own without a new point, so it is left out to keep one
    // entry for each corner.
    while (it.next())
        if (it.elementType != juce::Path::Iterator::closePath)
            points.push_back ({ it.x1, it.y1 });

    ASSERT_EQ (points.size(), 3u);
    const juce::Point<float> expected[] = { { 3.0f, 28.0f }, { 3.0f, 0.0f }, { 25.0f, 14.0f } };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (points[i].x, expected[i].x, 1.0e-4f);
        EXPECT_NEAR (points[i].y, expected[i].y, 1.0e-4f);
    }

    // In a box of 40 by 20 the height decides again: 20 / 560 is 1/28, the width becomes 440 / 28
    // = 110 / 7, and the centre lies at 10 + 40 / 2 = 30.
    const auto wide = kv::Icons::fitIntoBox (triangle, 10.0f, 20.0f, 40.0f, 20.0f).getBounds();
    EXPECT_NEAR (wide.getY(), 20.0f, 1.0e-4f);
    EXPECT_NEAR (wide.getBottom(), 40.0f, 1.0e-4f);
    EXPECT_NEAR (wide.getWidth(), 110.0f / 7.0f, 1.0e-4f);
    EXPECT_NEAR (wide.getCentreX(), 30.0f, 1.0e-4f);
}

TEST (IconRegistry, everyIconFillsItsBoxAlongOneAxisAndIsCentredOnTheOther)
{
    const auto& icons = kv::Icons::getInstance();
    // A square, a wide box, a tall one with a negative origin and one smaller than a pixel, so
    // that either axis can be the limiting one and the offset is tested too.
    const juce::Rectangle<float> boxes[] = { { 0.0f, 0.0f, 28.0f, 28.0f }, { 10.0f, 20.0f, 40.0f, 20.0f },
                                             { -5.0f, 3.5f, 12.0f, 90.0f }, { 100.0f, 100.0f, 0.75f, 0.5f } };

    for (int row = 0; row < 326; ++row)
    {
        if (isBlankRow (row))
            continue;

        SCOPED_TRACE (row);

        for (const auto& box : boxes)
        {
            const auto b = icons.getIconBox (row, box.getX(), box.getY(), box.getWidth(), box.getHeight()).getBounds();
            // Float rounding grows with the coordinates, so the tolerance follows the box's far
            // edges: about 0.003 for the first box and 0.01 for the one at 100.
            const auto tol = 1.0e-4f * juce::jmax (1.0f, std::abs (box.getRight()), std::abs (box.getBottom()));

            EXPECT_GE (b.getX(), box.getX() - tol);
            EXPECT_GE (b.getY(), box.getY() - tol);
            EXPECT_LE (b.getRight(), box.getRight() + tol);
            EXPECT_LE (b.getBottom(), box.getBottom() + tol);

            // The proportions of icon and box decide which axis is filled, so either one may be.
            // The centre checks below then cover the axis with space left over.
            const bool spansX = std::abs (b.getWidth() - box.getWidth()) <= tol;
            const bool spansY = std::abs (b.getHeight() - box.getHeight()) <= tol;
            EXPECT_TRUE (spansX || spansY);
            EXPECT_NEAR (b.getCentreX(), box.getCentreX(), tol);
            EXPECT_NEAR (b.getCentreY(), box.getCentreY(), tol);
        }
    }
}

TEST (IconRegistry, outOfRangeAndEmptyBoxesFallBackUnfitted)
{
    const auto& icons = kv::Icons::getInstance();
    ASSERT_EQ (kv::Icons::getNumIcons(), 326);

    // Index 0 is a valid row but a blank one, so it gives an empty path just as the indexes
    // outside the table do.
    for (int index : { -1, 0, 326, 100000, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (icons.getIconBox (index, 0.0f, 0.0f, 28.0f, 28.0f).isEmpty());
    }

    const auto stored = icons.getPath (33).getBounds();

    // A box with no width or a negative height allows no scale, so the path comes back in its
    // stored coordinates and the box position 5, 5 is not applied either.
    for (auto box : { juce::Rectangle<float> (5.0f, 5.0f, 0.0f, 10.0f), juce::Rectangle<float> (5.0f, 5.0f, 10.0f, -3.0f) })
        EXPECT_EQ (icons.getIconBox (33, box.getX(), box.getY(), box.getWidth(), box.getHeight()).getBounds(), stored);

    // The int and the enum overload must agree for each row and for the value just outside either
    // end.
    for (int value = -1; value <= 326; ++value)
        EXPECT_EQ (icons.getIconBox (value, 1.0f, 2.0f, 30.0f, 20.0f),
                   icons.getIconBox (static_cast<kv::Icon> (value), 1.0f, 2.0f, 30.0f, 20.0f)) << value;

    // If fitting changed the stored path, the second call would start from an already scaled one.
    EXPECT_EQ (icons.getIconBox (44, 0, 0, 28, 28), icons.getIconBox (44, 0, 0, 28, 28));
    EXPECT_EQ (icons.getPath (44).getBounds(), kv::Icons::buildPaths()[44].getBounds()) << "the stored path never moves";
    EXPECT_EQ (&icons.getPath (-1), &icons.getPath (0));
    EXPECT_EQ (&icons.getPath (326), &icons.getPath (0));
}

// Counts exact matches only. Pixels on a smoothed edge are partly transparent and do not count,
// which is why the test below asks for more than 100 red pixels rather than a precise area.
int countPixels (const juce::Image& image, juce::Colour colour)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;

    return n;
}

TEST (IconRegistry, paintIconUsesTheCallersColourAndLeavesItSet)
{
    const auto& icons = kv::Icons::getInstance();
    juce::Image image (juce::Image::ARGB, 64, 32, true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so its drawing is
        // complete by then.
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        icons.paintIcon (g, kv::Icon::play, 0.0f, 0.0f, 32.0f, 32.0f);
        // No colour is set again before this 4 by 4 square, so its 16 red pixels show that
        // paintIcon left the caller's colour in place.
        g.fillRect (40, 0, 4, 4);
    }

    EXPECT_GT (countPixels (image.getClippedImage ({ 0, 0, 32, 32 }), juce::Colours::red), 100);
    EXPECT_EQ (countPixels (image.getClippedImage ({ 40, 0, 4, 4 }), juce::Colours::red), 16) << "colour still set";

    juce::Image blank (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (blank);
        g.setColour (juce::Colours::red);
        icons.paintIcon (g, static_cast<kv::Icon> (-1), 0.0f, 0.0f, 32.0f, 32.0f);
        icons.paintIcon (g, static_cast<kv::Icon> (326), 0.0f, 0.0f, 32.0f, 32.0f);
        icons.paintIcon (g, kv::Icon::blank, 0.0f, 0.0f, 32.0f, 32.0f);
    }
    EXPECT_EQ (countPixels (blank, juce::Colours::red), 0);
}

// Adds nothing to its base, so the paths it returns can come from Icons alone.
struct IconUser : public kv::Icons
{
};

TEST (IconRegistry, derivedObjectsShareTheOneSetOfPaths)
{
    // Threads asking for the same rows at once each get the one shared path per row.
    std::vector<kv::Icons*> seen (4);
    // Sized before the threads start and not resized afterwards. Each thread writes only to its
    // own element, so no lock is needed.
    std::vector<std::vector<const juce::Path*>> pathsSeen (seen.size());
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, &pathsSeen, i]
        {
            seen[i] = &kv::Icons::getInstance();

            for (int row = 0; row < kv::Icons::getNumIcons(); ++row)
                pathsSeen[i].push_back (&seen[i]->getPath (row));
        });

    // The results may be read only after each thread has finished writing them.
    for (auto& t : threads)
        t.join();

    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ (seen[i], &kv::Icons::getInstance());
        EXPECT_EQ (pathsSeen[i], pathsSeen[0]);
    }

    IconUser a, b;
    ASSERT_EQ (kv::Icons::getNumIcons(), 326);

    // This is a second, separate set of paths, so it is compared by content below, while the
    // shared paths are compared by address.
    const auto fresh = kv::Icons::buildPaths();
    for (int i = 0; i < kv::Icons::getNumIcons(); ++i)
    {
        EXPECT_EQ (&a.getPath (i), &kv::Icons::getInstance().getPath (i));
        EXPECT_EQ (&b.getPath (i), &a.getPath (i));
        EXPECT_EQ (a.getPath (i), fresh[(size_t) i]) << i;
    }
}

// Writes every icon on one sheet, to be looked at: icon-sheet.png in the working folder.
TEST (IconRegistry, sheetOfAllIcons)
{
    constexpr int columns = 20, cell = 56, label = 12;
    // Rounds up so that a partly filled last row still gets its space: (326 + 19) / 20 = 17 rows.
    const int rows = (326 + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cell, rows * (cell + label), true);
    const auto& icons = kv::Icons::getInstance();
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::white);
        g.setFont (kv::Fonts::roboto400->withHeight (11.0f));

        for (int i = 0; i < 326; ++i)
        {
            // Icon 45, for example, falls in column 5 of row 2, at x = 5 * 56 = 280 and y = 2 * 68
            // = 136.
            const auto x = (float) ((i % columns) * cell);
            const auto y = (float) ((i / columns) * (cell + label));
            g.setColour (juce::Colours::lightgrey);
            g.drawRect (juce::Rectangle<float> (x, y, (float) cell, (float) (cell + label)), 0.5f);
            g.setColour (juce::Colours::black);
            icons.paintIcon (g, static_cast<kv::Icon> (i), x + 8.0f, y + 4.0f, cell - 16.0f, cell - 16.0f);
            g.setColour (juce::Colours::darkgrey);
            g.drawText (juce::String (i), juce::Rectangle<float> (x, y + cell - 6.0f, (float) cell, (float) label),
                        juce::Justification::centred);
        }
    }

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile ("icon-sheet.png");
    // The sheet is written to a temporary file first and replaces the target only once complete,
    // so a failed write leaves an earlier sheet as it was.
    juce::TemporaryFile temp (target);
    {
        // The stream has to be closed before the file is moved over the target, hence the inner
        // scope.
        juce::FileOutputStream out (temp.getFile());
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
    ASSERT_TRUE (temp.overwriteTargetFileWithTemporary());
    EXPECT_TRUE (target.existsAsFile());
}

} // namespace
