/*
 * Checks the loading spinner: its fade, the size of its text box, its centring and how it hands
 * file drags to the components beneath it. Time is stepped by hand, one call of the timer callback
 * per tick, so results do not depend on the clock. Most tests show the spinner, step some ticks,
 * read its state or its pixels and hide it again. The drag test puts a small component tree behind
 * it and reads what a recording target received.
 */
#include "ui/widgets/Spinner.h"

#include "ui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{

/** A spinner over an 800 x 600 parent, as in the editor. */
struct SpinnerFixture
{
    SpinnerFixture()
    {
        parent.setSize (800, 600);
        // Added without being made visible, so that showing it is left to the spinner itself.
        parent.addChildComponent (spinner);
        spinner.setBounds (parent.getLocalBounds());
    }

    // Returns the opacity after each tick and checks on the way that the wheel's alpha keeps pace
    // with it.
    std::vector<float> fade (int ticks)
    {
        std::vector<float> seen;

        for (int i = 0; i < ticks; ++i)
        {
            spinner.timerCallback();
            seen.push_back (spinner.opacity);
            EXPECT_FLOAT_EQ (spinner.wheel.alpha, spinner.opacity);
        }

        return seen;
    }

    juce::Component parent;
    kv::Spinner spinner;
};

void expectFade (const std::vector<float>& seen)
{
    // The first two ticks stay at 0, then each adds 0.2, reaching 1 at tick 7. Ticks 8 and 9 check
    // that it stops there.
    const float expected[] = { 0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f };
    // A fatal assertion leaves only this function, and does so before the loop could index past
    // the expected values.
    ASSERT_EQ (seen.size(), std::size (expected));

    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR (seen[i], expected[i], 1e-6f) << "tick " << i + 1;
}

TEST (Spinner, FadesInOverSevenTicksEachTimeItIsShown)
{
    SpinnerFixture f;
    f.spinner.show ("Loading samples", {});
    EXPECT_TRUE (f.spinner.isVisible());
    // In an 800 x 600 parent the centre is (400, 300). The wheel spans x 376 to 424 and y 246 to
    // 294, which leaves six pixels between it and the centre line.
    EXPECT_EQ (f.spinner.wheel.getBounds(), juce::Rectangle<int> (400 - 24, 300 - 54, 48, 48));
    EXPECT_FLOAT_EQ (f.spinner.wheel.radius, 21.5f);
    EXPECT_TRUE (f.spinner.wheel.isTimerRunning());
    expectFade (f.fade (9));

    f.spinner.hide();
    EXPECT_FALSE (f.spinner.isVisible());
    EXPECT_FALSE (f.spinner.wheel.isTimerRunning());
    EXPECT_FLOAT_EQ (f.spinner.wheel.alpha, 0.5f);
    // With the count back at 0 the next show starts from the first tick, so the second fade must
    // match the first exactly.
    EXPECT_EQ (f.spinner.tickCount, 0);

    f.spinner.show ("Loading samples", {});
    expectFade (f.fade (9));
    f.spinner.hide();
}

TEST (Spinner, BoxFitsTheLongerLineAndIsFiftyHighWithAMessage)
{
    SpinnerFixture f;
    const auto& p = kv::Themes::getInstance().getCurrent().spinners[0];

    struct Case { const char* title; const char* message; int boxHeight; };
    const Case cases[] = { { "Loading samples", "", 30 },
                           { "Waiting", "Waiting for audio device to initialize...", 50 },
                           { "", "", 0 } };

    for (const auto& c : cases)
    {
        f.spinner.show (c.title, c.message);
        // Seven ticks bring the opacity to 1, so the pixels below are compared at full strength.
        f.fade (7);

        const auto longer = std::max ((int) KvGraphics::getTextWidth (c.title, p.titleFont),
                                      (int) KvGraphics::getTextWidth (c.message, p.textFont));
        // The box is the wider line plus 20 pixels; with both lines empty it has no width at all,
        // not a bare 20.
        EXPECT_EQ (f.spinner.boxWidth, longer > 0 ? longer + 20 : 0) << c.title;

        const auto image = velmor::test::paintToImage (f.parent);
        // This corner is far from the wheel and the box, so it gives the plain backdrop colour
        // that box pixels must differ from.
        const auto dim = image.getPixelAt (10, 10);
        const auto column = 400;
        int boxRows = 0;

        // A row counts only if it differs from the backdrop both at the centre and just inside the
        // box's left edge. The scan starts below the wheel, which ends at 294, and its 80 rows
        // leave room to notice a box taller than 50.
        for (int y = 300; y < 380; ++y)
            boxRows += image.getPixelAt (column, y) != dim && image.getPixelAt (f.spinner.centreX - f.spinner.halfBoxWidth + 1, y) != dim;

        EXPECT_EQ (boxRows, c.boxHeight) << c.title << " / " << c.message;
        f.spinner.hide();
    }
}

TEST (Spinner, UpdatesWhileShownWidenTheBoxAboutTheCentre)
{
    SpinnerFixture f;
    f.spinner.show ("Loading samples", "Kick");
    f.fade (7);
    const auto narrow = f.spinner.boxWidth;

    f.spinner.show ("Loading samples", "A much longer message about the sample being loaded now");
    EXPECT_TRUE (f.spinner.needsRepaint);
    EXPECT_FLOAT_EQ (f.spinner.opacity, 1.0f) << "an update does not fade in again";
    EXPECT_GT (f.spinner.boxWidth, narrow);
    // The left edge plus half the width must land on 400 again, so the box has grown equally to
    // both sides.
    EXPECT_EQ (f.spinner.centreX - f.spinner.halfBoxWidth + f.spinner.boxWidth / 2, 400);

    f.spinner.timerCallback();
    EXPECT_FALSE (f.spinner.needsRepaint) << "the next tick repaints";
    f.spinner.hide();
}

TEST (Spinner, ResizingKeepsItCentredAndAHiddenWheelStill)
{
    SpinnerFixture f;
    f.parent.setSize (1000, 700);
    // A plain parent does not lay out its children, so the call is made by hand; the spinner then
    // takes its bounds from the parent's new size.
    f.spinner.resized();
    EXPECT_EQ (f.spinner.getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_EQ (f.spinner.wheel.getBounds(), juce::Rectangle<int> (500 - 24, 350 - 54, 48, 48));
    EXPECT_FALSE (f.spinner.wheel.isTimerRunning()) << "no animation while hidden";

    f.spinner.show ("Loading samples", {});
    f.parent.setSize (640, 480);
    f.spinner.resized();
    EXPECT_EQ (f.spinner.centreX, 320);
    EXPECT_EQ (f.spinner.wheel.getBounds(), juce::Rectangle<int> (320 - 24, 240 - 54, 48, 48));
    EXPECT_TRUE (f.spinner.wheel.isTimerRunning());
    f.spinner.hide();
}

/** A file drop target that records what reaches it, in its own coordinates. */
struct DropRecorder : juce::Component, juce::FileDragAndDropTarget
{
    // Interest depends on the file list alone, so the same target can be offered a drag it wants
    // and one it refuses.
    bool isInterestedInFileDrag (const juce::StringArray& files) override { return files.contains ("/x/a.wav"); }
    void fileDragEnter (const juce::StringArray&, int x, int y) override { seen.add ("enter " + point (x, y)); }
    void fileDragMove (const juce::StringArray&, int x, int y) override { seen.add ("move " + point (x, y)); }
    void fileDragExit (const juce::StringArray&) override { seen.add ("exit"); }
    void filesDropped (const juce::StringArray& files, int x, int y) override { seen.add ("drop " + files[0] + " " + point (x, y)); }

    static juce::String point (int x, int y) { return juce::String (x) + "," + juce::String (y); }

    juce::StringArray seen;
};

// Shown, the spinner takes the clicks, but files dragged from the desktop pass through it to
// the drop target it covers (the pad grid), in that target's coordinates; where it covers none,
// or the target does not want the files, nothing takes them.
TEST (Spinner, FilesDraggedOverItReachTheDropTargetItCovers)
{
    SpinnerFixture f;
    DropRecorder grid, hidden;
    juce::Component panel, button;
    panel.setBounds (0, 0, 800, 600);
    grid.setBounds (100, 50, 300, 300);
    button.setBounds (500, 50, 100, 40);
    hidden.setBounds (500, 200, 200, 200);
    hidden.setVisible (false);
    // Index 0 puts the panel at the back. Added on top, it would cover the spinner, and the hit
    // test below would find the grid.
    f.parent.addAndMakeVisible (panel, 0);
    panel.addAndMakeVisible (grid);
    panel.addAndMakeVisible (button);
    panel.addChildComponent (hidden);
    // Components start out invisible, and a hit test on an invisible parent finds nothing.
    f.parent.setVisible (true);
    f.spinner.show ("Analyzing samples...", {});
    ASSERT_EQ (f.parent.getComponentAt (150, 100), &f.spinner) << "it covers the grid";

    const juce::StringArray audio ("/x/a.wav"), other ("/x/b.txt");
    EXPECT_TRUE (f.spinner.isInterestedInFileDrag (audio));
    EXPECT_FALSE (f.spinner.isInterestedInFileDrag (other)) << "nothing it covers wants these";

    f.spinner.fileDragEnter (audio, 150, 100);
    f.spinner.fileDragMove (audio, 160, 110);
    f.spinner.fileDragMove (audio, 550, 60);    // over the button
    f.spinner.fileDragMove (audio, 600, 300);   // over the hidden target
    f.spinner.fileDragMove (audio, 120, 70);
    f.spinner.fileDragExit (audio);
    // The grid starts at (100, 50), so 150,100 arrives as 50,50. Moving onto the button ends the
    // grid's drag with one exit, the hidden target adds nothing, and coming back at 120,70 is a
    // new enter at 20,20.
    EXPECT_EQ (grid.seen, juce::StringArray ("enter 50,50", "move 60,60", "exit", "enter 20,20", "exit"));

    grid.seen.clear();
    f.spinner.fileDragEnter (audio, 150, 100);
    f.spinner.filesDropped (audio, 390, 340);
    EXPECT_EQ (grid.seen, juce::StringArray ("enter 50,50", "drop /x/a.wav 290,290")) << "a drop, not an exit";

    grid.seen.clear();
    // Neither drop follows an enter: the first lands on the button, which takes no files, and the
    // second is over the grid with files it does not want.
    f.spinner.filesDropped (audio, 550, 60);
    f.spinner.filesDropped (other, 150, 100);
    EXPECT_TRUE (grid.seen.isEmpty());
    EXPECT_TRUE (hidden.seen.isEmpty());
    f.spinner.hide();
}

} // namespace
