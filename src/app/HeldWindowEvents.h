#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Hands on window-system events that wait unseen in the X client library's queue.

    JUCE reads X events when the display connection becomes readable. Any X request with a
    reply made on the message thread (a timer asking whether the window is showing, a repaint)
    also reads whatever events have arrived and keeps them in the library's queue; the socket is
    then empty, so JUCE is not woken for them until some other event comes. On a busy machine a
    close request sent to the window was held this way for good. At each vertical blank of the
    window's display (JUCE's window already wakes for it) this looks at the queue and, when
    events wait there, runs JUCE's own handler of the connection.

    Does nothing without an X display and on other platforms. Message thread only; the window
    outlives this object.
*/
class HeldWindowEvents
{
public:
    explicit HeldWindowEvents (juce::Component& window);

    /** Runs the handler of the X connection when events wait in the library's queue; returns
        how many waited. */
    static int deliver();

private:
    juce::VBlankAttachment vBlank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldWindowEvents)
};
