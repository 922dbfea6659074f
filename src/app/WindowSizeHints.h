#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/**
    Tells the window manager that a window that is not resizable takes no other size than its
    own: its size hints (WM_NORMAL_HINTS) give that size as both the minimum and the maximum, so
    a window manager offers no resize handles and no maximise button.

    JUCE 7.0.5 works those hints out at every move and resize of such a window, then writes the
    bare size and place over them in the same step (and again at the first repaint after the
    window has rested for a few seconds). keep() has every later write of JUCE's for a window
    with a title bar that is not resizable carry the minimum and maximum along.

    X11 only: does nothing on other platforms or without a display. Message thread only.
*/
namespace WindowSizeHints
{
    /** From now on, for the whole program; calling it again changes nothing. */
    void keep();

    /** The minimum and maximum size that a window's hints give, in physical pixels; empty
        rectangles when they give none or the window is not on the desktop. */
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> read (juce::Component& window);
}
