// Google Test first: the X11 headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/OwnDisplay.h"

// JUCE's X11 declarations are only visible with this set before its GUI module is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/HeldWindowEvents.h"

namespace
{
struct ClosingWindow : juce::Component
{
    ClosingWindow()
    {
        setSize (300, 200);
        addToDesktop (juce::ComponentPeer::windowHasCloseButton | juce::ComponentPeer::windowHasTitleBar);
    }

    ~ClosingWindow() override { removeFromDesktop(); }

    void userTriedToCloseWindow() override { ++closeRequests; }

    int closeRequests = 0;
};

/** Sends the window a close request as a window manager does, then makes a request with a reply,
    as a busy message thread does: the reply brings the request along into the library's queue,
    and the connection has nothing left to read. Returns the events then waiting in the queue. */
int sendCloseAndReadItAhead (juce::Component& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    const auto handle = (::Window) window.getWindowHandle();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = handle;
    event.xclient.message_type = x11->xInternAtom (display, "WM_PROTOCOLS", True);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x11->xInternAtom (display, "WM_DELETE_WINDOW", True);
    event.xclient.data.l[1] = CurrentTime;

    x11->xSendEvent (display, handle, False, NoEventMask, &event);
    x11->xSync (display, False);
    return x11->xEventsQueued (display, QueuedAlready);
}
} // namespace

// Without it the request waits in the queue until some other event comes, which on an
// idle display is never.
TEST (HeldWindowEvents, ACloseRequestReadAheadByAnotherRequestStillReachesTheWindow)
{
    if (! velmor::test::onOwnDisplay())
        return;

    ClosingWindow window;
    window.setVisible (true);
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 10000));
    velmor::test::pumpMessages (300);

    ASSERT_GT (sendCloseAndReadItAhead (window), 0);

    HeldWindowEvents held { window };
    EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return window.closeRequests > 0; }, 5000));
    EXPECT_EQ (window.closeRequests, 1);
}

TEST (HeldWindowEvents, NothingHappensWithoutADisplay)
{
    EXPECT_EQ (HeldWindowEvents::deliver(), 0);
}
