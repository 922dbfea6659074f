/*
 * Drives the file list, its row component and the drag helpers of ExplorerLook without a window:
 * events are built by hand and passed straight to the mouse and key methods, and results are read
 * from the list's fields, its callbacks or painted pixels. Rows are 30 px high and the fixture's
 * list is 300 px, so y divided by 30 gives the row while nothing is scrolled. The x coordinate
 * picks the preview button, the hover zone or the rest of the row.
 */
#include "ui/explorer/MediaExplorerFileList.h"
#include "ui/explorer/ExplorerLook.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using velmor::test::closeColours;

// Without `down` the press point equals `pos`, so the drag distance is zero. Drag events must pass
// the point of the press, because the distance is measured from there and not from the previous
// event.
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods = {},
                        std::optional<juce::Point<float>> down = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, down.value_or (pos), now, 1, false };
}

// Five-digit padding makes name order equal index order, so a name such as file09990.wav tells
// which index a row shows.
std::vector<juce::File> someFiles (int n)
{
    std::vector<juce::File> files;

    for (int i = 0; i < n; ++i)
        files.emplace_back ("/m/file" + juce::String (i).paddedLeft ('0', 5) + ".wav");

    return files;
}

MediaExplorerFileData analysedRecord (bool loop)
{
    MediaExplorerFileData d;
    d.parsed = true;
    d.isLoop = loop;
    return d;
}

TEST (MediaExplorerFileItem, DurationsAndShortNames)
{
    // Zero and negative lengths read as unknown. Below ten seconds the text is rounded to one
    // decimal, which is how 9.96 becomes 10.0; from ten on seconds and from sixty on minutes are
    // cut, so 59.9 gives 59s.
    const std::pair<double, const char*> durations[] { { 0.0, "-" }, { -1.0, "-" }, { 2.5, "2.5" }, { 9.96, "10.0" },
                                                       { 10.0, "10s" }, { 59.9, "59s" }, { 60.0, "1m" }, { 61.0, "1m" } };

    for (const auto& [seconds, text] : durations)
        EXPECT_EQ (MediaExplorerFileItem::durationText (seconds), text) << seconds;

    MediaExplorerFileItem row;
    row.displayName = "a very long sample name that ends in Kick 01";
    const auto font = kv::Themes::getInstance().getCurrent().fontRegular.withHeight (11.0f);
    const auto shortName = row.getDisplayFileName (font, 80);

    EXPECT_TRUE (shortName.startsWith ("..."));
    // Dropping the three dots must leave a tail of the full name: the cut is at the front, so a
    // trailing number stays readable.
    EXPECT_TRUE (row.displayName.endsWith (shortName.substring (3)));
    EXPECT_LE (font.getStringWidthFloat (shortName), 80.0f);
    EXPECT_EQ (row.getDisplayFileName (font, 0), "");
    EXPECT_EQ (row.getDisplayFileName (font, 1000), row.displayName);
}

// Paints into an image that starts fully transparent, so an alpha of zero afterwards proves that
// nothing was drawn at that pixel.
juce::Image paintRow (MediaExplorerFileItem& row, int width = 400)
{
    row.setSize (width, 30);
    juce::Image image (juce::Image::ARGB, width, 30, true);
    juce::Graphics g (image);
    row.paint (g);
    return image;
}

TEST (MediaExplorerFileItem, RowsPaintTheirState)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();

    MediaExplorerFileItem selected;
    selected.isSelected = true;
    selected.displayName = "x";
    EXPECT_TRUE (closeColours (paintRow (selected).getPixelAt (390, 1), theme.fileRowSelectedColour));

    MediaExplorerFileItem overview;
    overview.fileData = analysedRecord (true);
    overview.fileData.overview[0] = 0xf3;    // full height, colour 3
    overview.fileData.overview[64] = 0x0f;   // level 0: nothing
    const auto image = paintRow (overview);
    // The high four bits of an overview byte are the level and the low four the colour. 0xf3
    // reaches up to y 5 at least; 0x0f has a colour but no level, so the plain fill shows at x 97.
    EXPECT_TRUE (closeColours (image.getPixelAt (66, 15), juce::Colour (0xffb42dc8)));
    EXPECT_TRUE (closeColours (image.getPixelAt (66, 5), juce::Colour (0xffb42dc8)));
    EXPECT_TRUE (closeColours (image.getPixelAt (97, 15), theme.fileRowColour));

    // An analysis error: the warning icon, and neither preview mark nor overview.
    MediaExplorerFileItem failed;
    failed.fileData = analysedRecord (false);
    failed.fileData.error = true;
    const auto failedImage = paintRow (failed);
    bool anyPreviewMark = false, anyWarning = false;

    // Both scanned squares are 14 px wide and high. A single painted pixel in the left one counts
    // as a preview mark, while the right one needs a pixel near the warning colour.
    for (int y = 8; y < 22; ++y)
    {
        for (int x = 9; x < 23; ++x)
            anyPreviewMark = anyPreviewMark || failedImage.getPixelAt (x, y).getAlpha() > 0;

        for (int x = 37; x < 51; ++x)
            anyWarning = anyWarning || closeColours (failedImage.getPixelAt (x, y), juce::Colour (0xd9c8a028), 40);
    }

    EXPECT_FALSE (anyPreviewMark);
    EXPECT_TRUE (anyWarning);
    EXPECT_EQ (failedImage.getPixelAt (90, 15).getAlpha(), 0);   // no overview box
}

TEST (MediaExplorerFileItem, OutOfRangeColourAndIconReadAsSeventeen)
{
    MediaExplorerFileItem odd, seventeen;
    odd.fileData = analysedRecord (false);
    odd.fileData.color = 999;
    odd.fileData.icon = 100000;
    seventeen.fileData = analysedRecord (false);
    // The second row keeps the record's default colour and icon, so out-of-range values must paint
    // the same as a record that set neither.
    const auto a = paintRow (odd), b = paintRow (seventeen);

    for (int y = 3; y < 27; ++y)
        for (int x = 31; x < 57; ++x)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << "," << y;
}

struct FileList : ::testing::Test
{
    FileList() { list.setSize (300, 300); }

    MediaExplorerFileList list;
};

TEST_F (FileList, OnlyTheVisibleRowsExist)
{
    list.setFiles (someFiles (10000));
    // Ten 30 px rows fill the list; the limit of twelve leaves room for partly scrolled ones,
    // however many files there are.
    EXPECT_LE (list.rows.size(), 12u);
    EXPECT_TRUE (list.scrollbarVisible);

    list.mouseWheelMove (mouse (list, { 50, 50 }), { 0.0f, -1000.0f, false, false, false });
    EXPECT_EQ (list.scrollOffset, 90000) << "90 px per unit";
    // 900000 px more would pass the end, so the offset stops at 299700, which puts index 299700 /
    // 30 = 9990 at the top.
    list.mouseWheelMove (mouse (list, { 50, 50 }), { 0.0f, -10000.0f, false, false, false });
    EXPECT_EQ (list.scrollOffset, 10000 * 30 - 300);
    EXPECT_EQ (list.rows[0]->file.getFileName(), "file09990.wav");
    EXPECT_LE (list.rows.size(), 12u);
}

TEST_F (FileList, TheWheelStopsAtTheEndAndDoesNothingWhenAllFits)
{
    list.setFiles (someFiles (3));
    list.mouseWheelMove (mouse (list, { 50, 50 }), { 0.0f, -1.0f, false, false, false });
    EXPECT_EQ (list.scrollOffset, 0);
    EXPECT_FALSE (list.scrollbarVisible);

    // 100 rows take 3000 px: the wheel asks for 9000 and gets 3000 - 300 = 2700.
    list.setFiles (someFiles (100));
    list.mouseWheelMove (mouse (list, { 50, 50 }), { 0.0f, -100.0f, false, false, false });
    EXPECT_EQ (list.scrollOffset, 2700);
}

TEST_F (FileList, SelectionByMouseAndKeys)
{
    list.setFiles (someFiles (10));
    std::vector<juce::String> selected;
    list.onFileSelected = [&selected] (const juce::File& f) { selected.push_back (f.getFileName()); };

    // Presses and releases at one point. x 60 is past the preview button, where a press would
    // toggle instead of select; y is 10 px into the row, valid while the list is not scrolled.
    const auto press = [this] (int row, juce::ModifierKeys mods = {})
    {
        const juce::Point<float> at (60.0f, (float) row * 30.0f + 10.0f);
        list.mouseDown (mouse (list, at, mods));
        list.mouseUp (mouse (list, at, mods));
    };

    press (2);
    press (5, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (list.selectedPositions, (std::set<int> { 2, 3, 4, 5 }));

    press (3, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (list.selectedPositions, (std::set<int> { 2, 4, 5 }));

    // A plain press on a selected row keeps the selection until the release.
    list.mouseDown (mouse (list, { 60.0f, 130.0f }));
    // y 130 is row 4, one of three selected rows. Collapsing the selection on the press would lose
    // the other two before a drag could take them along.
    EXPECT_EQ (list.selectedPositions.size(), 3u);
    list.mouseUp (mouse (list, { 60.0f, 130.0f }));
    EXPECT_EQ (list.selectedPositions, (std::set<int> { 4 }));

    EXPECT_TRUE (list.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a')));
    EXPECT_EQ (list.selectedPositions.size(), 10u);
    EXPECT_EQ (selected.back(), "file00000.wav");
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('b', juce::ModifierKeys::ctrlModifier, 'b')));

    press (9, juce::ModifierKeys::ctrlModifier);
    // An empty filter keeps all files, yet applying it still drops the nine rows selected at this
    // point.
    list.applyFilter ({});
    EXPECT_TRUE (list.selectedPositions.empty());
}

TEST_F (FileList, PreviewButtonAndHoverCallbacks)
{
    list.setFiles (someFiles (3));
    std::vector<MediaExplorerFileData> records (3, analysedRecord (false));
    records[1].isLoop = true;
    list.updateParsedData (records);

    std::vector<std::tuple<int, bool, bool>> toggles;
    list.onPreviewToggle = [&toggles] (int p, const juce::File&, bool start, bool loop)
    {
        toggles.emplace_back (p, start, loop);
        return true;
    };

    // x 10 hits the button and y 40 is row 1, so the loop flag of records[1] comes along and no
    // row gets selected.
    list.mouseDown (mouse (list, { 10.0f, 40.0f }));
    ASSERT_EQ (toggles.size(), 1u);
    EXPECT_EQ (toggles[0], std::make_tuple (1, true, true));
    EXPECT_TRUE (list.selectedPositions.empty());

    std::vector<std::pair<int, bool>> hovers;
    list.onHoverPreview = [&hovers] (int p, const juce::File&, bool start) { hovers.emplace_back (p, start); };
    list.setHoverPreviewEnabled (true);

    list.mouseMove (mouse (list, { 50.0f, 10.0f }));    // one-shot: starts
    list.mouseMove (mouse (list, { 50.0f, 40.0f }));    // a loop: stops, no start
    list.mouseMove (mouse (list, { 50.0f, 70.0f }));    // the next one-shot
    list.mouseMove (mouse (list, { 200.0f, 70.0f }));   // outside the zone: stops

    // A stop names the row that was playing, not the one now under the mouse: entering the loop in
    // row 1 reports a stop for row 0.
    const std::vector<std::pair<int, bool>> expected { { 0, true }, { 0, false }, { 2, true }, { 2, false } };
    EXPECT_EQ (hovers, expected);
}

// JUCE looks for the drag container among the parents of the dragged component, so the list needs
// a parent that is both.
struct DragContainer : juce::Component, juce::DragAndDropContainer
{
};

TEST_F (FileList, DragsStartAtSixPixelsAndNeverFromThePreviewButton)
{
    DragContainer container;
    container.setSize (400, 400);
    container.addAndMakeVisible (list);
    list.setFiles (someFiles (3));

    list.mouseDown (mouse (list, { 60.0f, 10.0f }));
    list.mouseDrag (mouse (list, { 65.0f, 10.0f }, {}, juce::Point<float> (60.0f, 10.0f)));
    EXPECT_FALSE (list.isDragging);
    list.mouseDrag (mouse (list, { 66.0f, 10.0f }, {}, juce::Point<float> (60.0f, 10.0f)));
    EXPECT_TRUE (list.isDragging);
    list.mouseUp (mouse (list, { 66.0f, 10.0f }));

    // The press decides: 70 px of travel start nothing when it began on the button.
    list.mouseDown (mouse (list, { 10.0f, 10.0f }));
    list.mouseDrag (mouse (list, { 80.0f, 10.0f }, {}, juce::Point<float> (10.0f, 10.0f)));
    EXPECT_FALSE (list.isDragging);
}

TEST (ExplorerLook, DragDescriptionAndImage)
{
    const auto description = ExplorerLook::dragDescription ({ juce::File ("/m/a.wav"), juce::File ("/m/b.wav") });
    ASSERT_TRUE (description.isArray());
    EXPECT_EQ (description.size(), 2);
    EXPECT_EQ (description[1].toString(), "/m/b.wav");

    MediaExplorerFileData record;
    record.parsed = true;
    record.color = 5;
    const auto image = ExplorerLook::dragImage (1, record);
    EXPECT_EQ (image.getHeight(), 30);
    EXPECT_TRUE (closeColours (image.getPixelAt (4, 4), ExplorerLook::padColour (5)));
}

TEST_F (FileList, EmptyMessages)
{
    const auto& theme = kv::Themes::getInstance().getCurrent();
    list.clear();
    auto image = velmor::test::paintToImage (list);
    EXPECT_TRUE (closeColours (image.getPixelAt (200, 150), theme.background (3)));

    list.setFiles (someFiles (2));
    MediaExplorerFilterState none;
    none.text = "nothing matches this";
    list.applyFilter (none);
    // The two files are still set; the filtered view is empty, and no row component is kept for a
    // hidden file.
    EXPECT_EQ (list.getNumFilteredFiles(), 0);
    EXPECT_TRUE (list.rows.empty());
}
} // namespace
