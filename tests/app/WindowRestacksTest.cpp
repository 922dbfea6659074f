// Google Test first: the X11 headers define macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/OwnDisplay.h"

// JUCE's X11 declarations are only visible with this set before its GUI module is included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/HeldWindowEvents.h"
#include "app/WindowRestacks.h"

namespace
{
using WindowRestacks::Placement;

TEST (WindowRestacks, AnEventIsUnchangedOnlyWhenItRepeatsTheLastPlaceAndSizeOfItsKind)
{
    const Placement first { 7, 7, true, 400, 127, 603, 687, 0 };

    struct Case
    {
        const char* what;
        Placement next;
        bool unchanged;
    };

    const Case cases[] {
        { "the same notice again", first, true },
        { "moved", { 7, 7, true, 401, 127, 603, 687, 0 }, false },
        { "moved down", { 7, 7, true, 400, 128, 603, 687, 0 }, false },
        { "wider", { 7, 7, true, 400, 127, 1077, 687, 0 }, false },
        { "taller", { 7, 7, true, 400, 127, 603, 688, 0 }, false },
        { "another border", { 7, 7, true, 400, 127, 603, 687, 1 }, false },
        { "the server's own event, first of its kind", { 7, 7, false, 400, 127, 603, 687, 0 }, false },
        { "reported to the parent, first of its kind", { 7, 1, true, 400, 127, 603, 687, 0 }, false },
        { "another window", { 8, 8, true, 400, 127, 603, 687, 0 }, false },
    };

    for (const auto& c : cases)
    {
        WindowRestacks::Placements placements;
        ASSERT_FALSE (placements.isUnchanged (first)) << "a window's first event is passed on";
        EXPECT_EQ (placements.isUnchanged (c.next), c.unchanged) << c.what;
    }
}

TEST (WindowRestacks, EachEventIsComparedWithTheLastOneAndAGoneWindowIsForgotten)
{
    WindowRestacks::Placements placements;
    const Placement here { 7, 7, true, 0, 0, 603, 687, 0 }, there { 7, 7, true, 50, 0, 603, 687, 0 };

    EXPECT_FALSE (placements.isUnchanged (here));
    EXPECT_FALSE (placements.isUnchanged (there));
    EXPECT_FALSE (placements.isUnchanged (here)) << "moved back";
    EXPECT_TRUE (placements.isUnchanged (here));

    EXPECT_FALSE (placements.isUnchanged ({ 9, 7, false, 0, 0, 603, 687, 0 }));
    placements.forget (7);
    EXPECT_EQ (placements.size(), 0u) << "the window and what was reported to it";
    EXPECT_FALSE (placements.isUnchanged (here));

    for (unsigned long window = 100; window < 100 + 3 * WindowRestacks::Placements::limit; ++window)
        placements.isUnchanged ({ window, window, false, 0, 0, 10, 10, 0 });

    EXPECT_LE (placements.size(), WindowRestacks::Placements::limit) << "windows of other programs come and go unseen";
}

//==============================================================================
/** A window like the application's: a native title bar, counting close requests. */
struct TitledWindow : juce::DocumentWindow
{
    TitledWindow() : juce::DocumentWindow ("Window", juce::Colours::black, juce::DocumentWindow::closeButton, false)
    {
        setUsingNativeTitleBar (true);
        setSize (300, 200);
        setTopLeftPosition (40, 40);
        addToDesktop();
        setVisible (true);
    }

    ~TitledWindow() override { removeFromDesktop(); }

    void closeButtonPressed() override { ++closeRequests; }

    ::Window handle() { return (::Window) getWindowHandle(); }

    int closeRequests = 0;
};

/** Sends the window the events a reparenting window manager makes, through JUCE's own connection,
    and waits until JUCE has handled them. Once the window is in the frame, the window's own requests
    to place itself go to the stand-in, as they go to a window manager, and are left unanswered. */
struct WindowManagerStandIn
{
    explicit WindowManagerStandIn (TitledWindow& w) : window (w) {}

    ~WindowManagerStandIn()
    {
        if (frame != 0)
        {
            if (connection != nullptr)
                x11->xCloseDisplay (connection);

            // The window goes back to the screen first: destroying the frame would destroy it.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x11->xReparentWindow (display, window.handle(), x11->xRootWindow (display, x11->xDefaultScreen (display)), 40, 40);
            x11->xDestroyWindow (display, other);
            x11->xDestroyWindow (display, frame);
            x11->xFlush (display);
        }
    }

    /** A notice of the window's place and size, as sent in answer to a configure request. */
    void notice (int x, int y, int width, int height)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent event {};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = window.handle();
        event.xconfigure.window = window.handle();
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        event.xconfigure.above = None;
        x11->xSendEvent (display, window.handle(), False, StructureNotifyMask, &event);
        x11->xFlush (display);
    }

    /** Puts the window into a frame of its own, beside another top-level window. */
    void reparent()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
        XSetWindowAttributes attributes {};
        frame = x11->xCreateWindow (display, root, 30, 20, 320, 230, 0, CopyFromParent, InputOutput, nullptr, 0, &attributes);
        other = x11->xCreateWindow (display, root, 500, 20, 100, 100, 0, CopyFromParent, InputOutput, nullptr, 0, &attributes);
        x11->xMapWindow (display, frame);
        x11->xMapWindow (display, other);
        x11->xReparentWindow (display, window.handle(), frame, 10, 20);

        // JUCE sends its window's bounds again at the first paint after it rested for 3 s, in
        // screen coordinates. A window manager gets that request and keeps the window where it is;
        // carried out, it would move the window within the frame (here from 10,20 to 40,40) and
        // close the open menu of whichever case it came in. The redirect is held through a
        // connection of its own (a client's own requests are never redirected to it), and only
        // once the window is mapped in the frame: the map of the reparenting would be redirected
        // too.
        x11->xSync (display, False);
        connection = x11->xOpenDisplay (DisplayString (display));

        if (connection != nullptr)
        {
            x11->xSelectInput (connection, frame, SubstructureRedirectMask);
            x11->xSync (connection, False);
        }
    }

    /** Puts the frame above the other window, which goes above it first. */
    void raiseFrame()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ::Window below[] { other, frame }, above[] { frame, other };
        x11->xRestackWindows (display, below, 2);
        x11->xRestackWindows (display, above, 2);
        x11->xFlush (display);
    }

    void moveFrame (int x, int y)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11->xMoveResizeWindow (display, frame, x, y, 320, 230);
        x11->xFlush (display);
    }

    /** Sends a close request after whatever was sent, and waits for JUCE to handle it: the
        events before it have been handled then. */
    bool handled()
    {
        const auto before = window.closeRequests;

        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window.handle();
            event.xclient.message_type = x11->xInternAtom (display, "WM_PROTOCOLS", True);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) x11->xInternAtom (display, "WM_DELETE_WINDOW", True);
            event.xclient.data.l[1] = CurrentTime;
            x11->xSendEvent (display, window.handle(), False, NoEventMask, &event);
            x11->xFlush (display);
        }

        return velmor::test::pumpMessagesUntil ([&] { return window.closeRequests > before; }, 10000);
    }

    TitledWindow& window;
    // As in the app: events that requests with replies read ahead reach the window too.
    HeldWindowEvents held { window };
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::X11Symbols* x11 = juce::X11Symbols::getInstance();
    ::Window frame = 0, other = 0;
    ::Display* connection = nullptr;   // the stand-in's own, holding the frame's redirect
};

/** A popup menu for the window, open while `open` holds. */
struct Menu
{
    explicit Menu (juce::Component& target)
    {
        juce::PopupMenu menu;
        menu.addItem ("One", [] {});
        menu.addItem ("Two", [] {});
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                            [open = open] (int) { *open = false; });
        window = juce::Component::getCurrentlyModalComponent();
    }

    /** Closes the menu and waits until its window is gone. The menu's window may hold the keyboard
        (JUCE hands it over as the window shows); until the window is deleted, the loss of the
        keyboard as it hides still reaches JUCE, which then takes the program for one in the
        background, and the next menu would close for that. */
    ~Menu()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return window == nullptr; }, 10000)) << "the menu's window is gone";
    }

    bool shows() const
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return *open && modal != nullptr && modal->isShowing();
    }

    std::shared_ptr<bool> open = std::make_shared<bool> (true);
    juce::Component::SafePointer<juce::Component> window;
};

// The window manager's answer to the window's own re-sending of its unchanged size, and its raise
// of the frame at a click, came right after a click on a menu title and closed the menu it opened.
TEST (WindowRestacks, AnOpenMenuStaysOpenWhenTheWindowIsOnlyRestackedOrAnnouncedWhereItIs)
{
    if (! velmor::test::onOwnDisplay())
        return;

    TitledWindow window;
    ASSERT_TRUE (velmor::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 10000));
    WindowManagerStandIn manager { window };

    const auto menuAfter = [&] (auto&& send)
    {
        // As at a click on a menu title, the window has the keyboard first: a menu of a program
        // without the focus closes. The window loses it when it is moved into the frame, and when
        // a menu's window that held it hides (the keyboard then goes to the screen).
        window.toFront (true);
        const auto hasKeyboard = [&] { return window.getPeer()->isFocused() && juce::Process::isForegroundProcess(); };
        EXPECT_TRUE (velmor::test::pumpMessagesUntil (hasKeyboard, 10000)) << "the window has the keyboard";

        Menu menu { window };
        EXPECT_TRUE (velmor::test::pumpMessagesUntil ([&] { return menu.shows(); }, 10000));
        send();
        EXPECT_TRUE (manager.handled());
        return menu.shows();
    };

    // What JUCE does alone: a notice of the same place closes the menu.
    manager.notice (40, 40, 300, 200);
    ASSERT_TRUE (manager.handled());
    EXPECT_FALSE (menuAfter ([&] { manager.notice (40, 40, 300, 200); })) << "JUCE alone";

    WindowRestacks::keep();
    WindowRestacks::keep();
    // A window manager announces the window's place once it is shown: a first event of a
    // window is passed on as it comes.
    manager.notice (40, 40, 300, 200);
    ASSERT_TRUE (manager.handled());

    struct Case
    {
        const char* what;
        std::function<void()> send;
        bool staysOpen;
    };

    const Case notices[] {
        { "a notice of the same place and size", [&] { manager.notice (40, 40, 300, 200); }, true },
        { "the same notice again", [&] { manager.notice (40, 40, 300, 200); }, true },
        { "a notice of another place (a drag of the title bar)", [&] { manager.notice (60, 40, 300, 200); }, false },
        { "the notice of that place again", [&] { manager.notice (60, 40, 300, 200); }, true },
        { "a notice of another size", [&] { manager.notice (60, 40, 310, 200); }, false },
    };

    for (const auto& c : notices)
        EXPECT_EQ (menuAfter (c.send), c.staysOpen) << c.what;

    manager.reparent();
    ASSERT_NE (manager.connection, nullptr) << "a second connection to the display";
    manager.raiseFrame();
    manager.raiseFrame();
    ASSERT_TRUE (manager.handled());

    const Case frameEvents[] {
        { "the frame raised", [&] { manager.raiseFrame(); }, true },
        { "the frame moved", [&] { manager.moveFrame (80, 20); }, false },
        { "the frame raised where it now lies", [&] { manager.raiseFrame(); }, true },
    };

    for (const auto& c : frameEvents)
        EXPECT_EQ (menuAfter (c.send), c.staysOpen) << c.what;
}
} // namespace
