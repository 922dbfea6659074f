/*
 * Checks the arrangement grid without its window: mapping pixels to cells, choosing the message
 * for tempo and sample faults, highlighting a box on the launchpad, scrolling and painting. Tests
 * that need an arrangement build it with makeRows, addLoop, putLoop and the parser's drops, then
 * call refresh before they read or paint the grid. Drops count tracks from 0, while drawn columns
 * are one higher because column 0 is the ruler.
 */
#include "ArrangementFixture.h"

#include "ui/main/MainScreenFixture.h"
#include "ui/resources/GridColors.h"
#include "ui/widgets/WidgetTestSupport.h"

namespace
{
using namespace velmor::test;

// Cells repeat every 33 pixels from (8, 1), so column 12 starts at x = 404 and row 15 at y = 496.
// A run of three bars is 96 high, 3 less than three full steps.
TEST (ArrangementGeometry, CellsAndHitTest)
{
    EXPECT_EQ (TimelineDnD::cellOrigin (0, 0), juce::Point<int> (8, 1));
    EXPECT_EQ (TimelineDnD::cellOrigin (12, 15), juce::Point<int> (8 + 33 * 12, 1 + 33 * 15));
    EXPECT_EQ (TimelineDnD::runHeight (3), 96);

    struct Case { int position, expected; const char* shows; };
    // A line between two cells belongs to the lower index, so column 1 begins at 42 and not at 41.
    // The first cell also owns its left edge at 8. The thirteen columns end at 8 + 33 * 13 = 437.
    const Case columns[] = {
        { 7, -1, "left of the first cell" },
        { 8, 0, "the first pixel of the ruler" },
        { 41, 0, "a shared edge belongs to the left column" },
        { 42, 1, "the next pixel is loop group 1's" },
        { 437, 12, "the right edge of sample track 4" },
        { 438, -1, "right of the grid" },
    };
    // The same rule downwards: sixteen rows end at 1 + 33 * 16 = 529.
    const Case rows[] = {
        { 0, -1, "above the first row" },
        { 1, 0, "the first pixel of row 0" },
        { 34, 0, "a shared edge belongs to the upper row" },
        { 35, 1, "the next pixel is row 1's" },
        { 529, 15, "the last row's lower edge" },
        { 530, -1, "below the grid" },
    };

    for (const auto& c : columns)
        EXPECT_EQ (TimelineDnD::columnAt (c.position), c.expected) << c.shows;

    for (const auto& c : rows)
        EXPECT_EQ (TimelineDnD::rowAt (c.position), c.expected) << c.shows;
}

using ArrangementMessages = ArrangementGrid;

// The order of precedence is a tempo conflict within a bar, missing samples, several tempos in
// different bars, then one tempo other than the project's 100. In the last case the loops overlap,
// but the one without a tempo is passed over, so 90 against 100 is a mismatch and no conflict.
TEST_F (ArrangementMessages, PriorityOverlapMissingMultipleMismatch)
{
    struct Case
    {
        const char* shows;
        std::vector<std::array<int, 4>> runs;   // bar, group, box, box tempo (0: no "bpm")
        bool missingSample;
        const char* message;
        bool error, multiLine;
    };

    const Case cases[] = {
        { "two tempos in one bar win over a missing sample", { { 0, 0, 1, 120 }, { 0, 1, 2, 90 } }, true,
          "BPM Conflict: Overlapping Tempos", true, true },
        { "a missing sample", { { 0, 0, 1, 100 } }, true, "Missing Samples", true, false },
        { "two tempos in different bars", { { 0, 0, 1, 120 }, { 4, 1, 2, 90 } }, false,
          "Multiple Tempos Detected in Timeline", false, true },
        { "one tempo other than the project's", { { 0, 0, 1, 120 }, { 4, 1, 2, 120 } }, false, "BPM Mismatch", false, false },
        { "the project's tempo", { { 0, 0, 1, 100 } }, false, "", false, false },
        { "a loop without a tempo never causes a message", { { 0, 0, 1, 0 }, { 0, 1, 2, 90 } }, false, "BPM Mismatch", false, false },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a copy of a new project's data; otherwise runs and boxes of the
        // case before would remain.
        Context fresh;
        context.data = fresh.data.clone();
        context.settings.setProperty (id_bpm, 100, nullptr);
        makeRows (16);

        for (const auto& [bar, group, box, tempo] : c.runs)
        {
            // The group stored in a box counts from 1, the track it is put on from 0.
            addLoop (box, group + 1);

            if (tempo != 0)
                setBox (context, box, { { id_bpm, tempo } });

            putLoop (bar, bar + 1, group, box);
        }

        if (c.missingSample)
            parser().dropSample (3, 8, 77, 0, 0.0f);   // box 77 has no voice

        refresh();
        EXPECT_EQ (grid.messageText, c.message) << c.shows;
        EXPECT_EQ (grid.messageIsError, c.error) << c.shows;
        // With an empty message both flags are off, so a warning is a message that is not an
        // error.
        EXPECT_EQ (grid.messageIsWarning, ! c.error && *c.message != 0) << c.shows;
        EXPECT_EQ (grid.messageMultiLine, c.multiLine) << c.shows;
    }
}

// The second refresh arrives at the same message, so it must not be reported again.
TEST_F (ArrangementMessages, AChangedMessageIsReportedOnce)
{
    int reports = 0;
    grid.onMessageChanged = [&reports] { ++reports; };
    makeRows (16);
    parser().dropSample (3, 8, 77, 0, 0.0f);

    refresh();
    refresh();
    EXPECT_EQ (reports, 1);
}

// Ids above 512 lead back to boxes 1 to 512, counting from id - 1. For 600, 599 % 512 = 87 gives
// page 87 / 64 = 1 and pad 87 % 64 = 23, which is column 7 of row 2. For 512, 511 gives page 7 and
// pad 63.
TEST_F (ArrangementGrid, HighlightReducesSlotIdsToTheirBox)
{
    GridEventRecorder events (context);

    struct Case { int id, page, column, row; };
    const Case cases[] = {
        { 600, 1, 7, 2 },   // box 88: page 1, pad 23
        { 512, 7, 7, 7 },   // masking would give pad -1
        { 1, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        TimelineGroupEntry entry;
        entry.id = c.id;
        grid.highlightOnLaunchpad (entry);

        EXPECT_EQ ((int) context.settings.getProperty (id_pageNo), c.page) << c.id;
        EXPECT_TRUE (context.selectionActive);
        EXPECT_EQ (context.selStartCol, c.column) << c.id;
        EXPECT_EQ (context.selEndRow, c.row) << c.id;
    }

    EXPECT_EQ (events.events.size(), 3u);
    EXPECT_EQ (events.events.back()[0], (int) LaunchpadEvent::modelChanged);
}

TEST_F (ArrangementGrid, PlaybackFollowsButNeverPastTheLastPage)
{
    makeRows (24);
    refresh();
    context.settings.setProperty (id_timelineActive, true, nullptr);
    transport.running = true;

    struct Step { double beats; int firstRow; };
    // Four beats make a bar and 16 bars are visible. Beat 66 is in bar 16, below the view, but
    // with 24 bars the first row can be at most 24 - 16 = 8. Bar 23 is then visible and nothing
    // moves; bar 2 lies above, so the view jumps to it.
    const Step steps[] = { { 4.0 * 3, 0 }, { 4.0 * 16.5, 8 }, { 4.0 * 23, 8 }, { 4.0 * 2, 2 } };

    for (const auto& step : steps)
    {
        transport.playPosition = step.beats;
        grid.tick();
        EXPECT_EQ (grid.firstRow, step.firstRow) << step.beats;
        EXPECT_TRUE (grid.playing);
    }

    // Stopped, the view stays where it is.
    transport.running = false;
    transport.playPosition = 4.0 * 20;
    // The first tick meets the change to stopped, the second an already stopped transport; neither
    // may follow to bar 20.
    grid.tick();
    grid.tick();
    EXPECT_EQ (grid.firstRow, 2);
}

TEST_F (ArrangementGrid, SixteenBarsOrFewerCannotScroll)
{
    makeRows (12);
    refresh();
    grid.projectReady = true;

    // The negative deltaY asks for later bars, but 12 bars fit in the 16 visible rows.
    grid.mouseWheelMove (event ({ 100, 100 }), juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });
    EXPECT_EQ (grid.firstRow, 0);
    EXPECT_FALSE (grid.scrollbar.scrollable);
}

//==============================================================================
// The painted grid, in both themes: empty cells, a coloured run, a silenced track, a faulty
// sample, markers and a one-shot loop's end mark.
class ArrangementPaint : public ArrangementGrid
{
protected:
    juce::Colour pixel (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }
};

TEST_F (ArrangementPaint, FixturePaintedInBothThemes)
{
    for (const char* name : { "Dark", "Light" })
    {
        ScopedTheme scope (name);
        const auto& t = scope.theme;

        Context fresh;
        context.data = fresh.data.clone();
        makeRows (24);
        addLoop (1, 1, { { id_color, 5 }, { id_icon, 0 } });
        addLoop (2, 2, { { id_loop, false }, { id_length, 2 }, { id_color, 20 } });
        addSample (3, { { id_color, 9 } });
        putLoop (2, 5, 0, 1);
        putLoop (1, 2, 1, 2);
        parser().dropSample (4, 9, 3, 0, 0.0f);
        parser().dropSample (6, 10, 88, 0, 0.0f);   // no voice: an error cell
        // Tracks 0 to 7 are loop tracks, so index 9 is the second sample track.
        context.trackPlays.set (9, false);           // sample track 2 silenced
        context.settings.setProperty (id_timelineStartActive, true, nullptr);
        context.settings.setProperty (id_timelineStart, 1, nullptr);
        refresh();

        const auto image = paintToImage (grid);
        const auto runColour = kv::GridColors::colors[5].argb;
        EXPECT_TRUE (closeColours (pixel (image, cellCentre (5, 12)), t.padColours[0])) << name << ": an empty cell";
        // The last column ends at x = 437, so 441 lies beside the cells.
        EXPECT_TRUE (closeColours (pixel (image, { 441, 100 }), t.timelineBackgroundColour)) << name << ": the background";
        EXPECT_TRUE (closeColours (pixel (image, TimelineDnD::cellOrigin (1, 3) + juce::Point<int> (2, 20)), runColour))
            << name << ": the run's second bar";
        // Bar 5 starts 33 pixels below bar 4, so 31 pixels down is still in the gap before it.
        EXPECT_TRUE (closeColours (pixel (image, TimelineDnD::cellOrigin (1, 4) + juce::Point<int> (15, 31)), runColour))
            << name << ": the gap between two bars of one run is filled";
        EXPECT_TRUE (closeColours (pixel (image, TimelineDnD::cellOrigin (10, 4) + juce::Point<int> (2, 15)), t.barInactiveColour))
            << name << ": a sample on a silenced track";

        // The error mark sits in the top-right corner of the faulty cell.
        const auto mark = TimelineDnD::cellOrigin (11, 6) + juce::Point<int> (18, 2);
        // One matching pixel in the 10 by 10 area is enough, so the mark's exact shape is left
        // open.
        bool warned = false;

        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                warned = warned || closeColours (pixel (image, mark + juce::Point<int> (x, y)), t.warningColour, 40);

        EXPECT_TRUE (warned) << name << ": error mark";

        // The one-shot loop of length 2 drawn over 2 bars marks its end near the bottom of bar 2:
        // the glyph stands out from the run's own colour there.
        const auto glyph = TimelineDnD::cellOrigin (2, 1) + juce::Point<int> (14, 55);
        const auto oneShotColour = kv::GridColors::colors[20].argb;
        int glyphPixels = 0;

        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                if (! closeColours (pixel (image, glyph + juce::Point<int> (x, y)), oneShotColour, 20))
                    ++glyphPixels;

        EXPECT_GT (glyphPixels, 3) << name << ": one-shot end mark";

        // The bar before the start marker is shaded, bars after it are not.
        EXPECT_FALSE (closeColours (pixel (image, cellCentre (6, 0)), t.padColours[0])) << name;
        EXPECT_TRUE (closeColours (pixel (image, cellCentre (6, 10)), t.padColours[0])) << name;
    }
}

TEST_F (ArrangementPaint, CachedWhilePlayingAndRedrawnOnAThemeSwitch)
{
    makeRows (16);
    refresh();
    // Set directly, so that the first painting fills the cache in the dark colours. No refresh
    // follows, so the theme switch alone has to make the second painting draw anew.
    grid.playing = true;

    const auto dark = paintToImage (grid);
    EXPECT_TRUE (closeColours (pixel (dark, cellCentre (3, 3)), kv::Themes::getInstance().dark.padColours[0]));

    ScopedTheme light ("Light");
    const auto image = paintToImage (grid);
    EXPECT_TRUE (closeColours (pixel (image, cellCentre (3, 3)), light.theme.padColours[0]));
}

} // namespace
