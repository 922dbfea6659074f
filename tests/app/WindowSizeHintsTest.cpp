// Google Test first: the X11 headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/OwnDisplay.h"

#include "app/WindowSizeHints.h"

namespace
{
/** A window like the application's: native title bar, not resizable unless asked. */
struct NativeWindow : juce::DocumentWindow
{
    explicit NativeWindow (bool resizable)
        : juce::DocumentWindow ("Window", juce::Colours::black, juce::DocumentWindow::closeButton, false)
    {
        setUsingNativeTitleBar (true);
        setResizable (resizable, false);
        setSize (603, 687);
        addToDesktop();
        setVisible (true);
    }

    ~NativeWindow() override { removeFromDesktop(); }

    void closeButtonPressed() override {}
};

juce::String hintsOf (juce::Component& window)
{
    const auto [minimum, maximum] = WindowSizeHints::read (window);
    return "min " + juce::String (minimum.getWidth()) + "x" + juce::String (minimum.getHeight())
         + " max " + juce::String (maximum.getWidth()) + "x" + juce::String (maximum.getHeight());
}
} // namespace

// JUCE writes the bare size over the hints of a window that is not resizable at every move and
// resize, and a window manager then offers to resize or maximise it.
TEST (WindowSizeHints, AWindowThatIsNotResizableGivesItsSizeAsMinimumAndMaximum)
{
    if (! velmor::test::onOwnDisplay())
        return;

    {
        NativeWindow before (false);
        EXPECT_EQ (hintsOf (before), "min 0x0 max 0x0") << "what JUCE leaves";
    }

    WindowSizeHints::keep();
    WindowSizeHints::keep();

    NativeWindow window (false);
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 10000));
    EXPECT_EQ (hintsOf (window), "min 603x687 max 603x687");

    window.setSize (1077, 687);
    EXPECT_EQ (hintsOf (window), "min 1077x687 max 1077x687");

    window.setTopLeftPosition (20, 30);
    EXPECT_EQ (hintsOf (window), "min 1077x687 max 1077x687") << "a move keeps them";

    NativeWindow resizable (true);
    EXPECT_EQ (hintsOf (resizable), "min 0x0 max 0x0") << "a resizable window is left as JUCE has it";
}

TEST (WindowSizeHints, AWindowNotOnTheDesktopHasNone)
{
    juce::Component component;
    component.setSize (10, 10);
    EXPECT_EQ (WindowSizeHints::read (component).first, juce::Rectangle<int>());
}
