#pragma once

#include <cstddef>
#include <map>
#include <tuple>

/**
    Keeps an open menu open when the window manager only restacks or re-announces the window.

    JUCE 7.0.5 takes every ConfigureNotify of a window with a native title bar, and of any window
    that holds one (the frame a window manager puts around it), for a drag of the title bar, and
    dismisses an open popup menu. A window manager sends such events without any drag: it raises
    the frame at a click, and it answers JUCE's own re-sending of the window's unchanged size (at
    the first paint after the window rested for 3 s) with a ConfigureNotify of the same place and
    size. Both come right after a click on a menu title, and closed the menu it had just opened.

    keep() hands JUCE each ConfigureNotify that neither moves nor resizes its window as a
    GravityNotify: for JUCE's own windows that reads their bounds again as a ConfigureNotify does,
    without the dismissal; other windows' it passes over. One that moves or resizes reaches JUCE
    unchanged, so a drag of the title bar still closes the menu. A real ConfigureNotify of one of
    JUCE's windows that puts it above a sibling (only without a window manager) stays as it is,
    as JUCE then brings the window's popups back to the front.

    X11 only: does nothing on other platforms or without a display. Message thread only.
*/
namespace WindowRestacks
{
    /** From now on, for the whole program; calling it again changes nothing. */
    void keep();

    /** Place and size of a window as one ConfigureNotify gives them. The server reports a
        window's change to the window itself and to its parent, and a window manager's own
        notices (synthetic) give the place on the screen where the server's give it in the
        parent: each of these is compared with its own kind only. */
    struct Placement
    {
        unsigned long window = 0, reportedTo = 0;
        bool synthetic = false;
        int x = 0, y = 0, width = 0, height = 0, borderWidth = 0;
    };

    /** The last placement of each window, from the ConfigureNotify events seen. */
    class Placements
    {
    public:
        /** True when the window's last placement of the same kind is this one: the event
            neither moves nor resizes the window. Remembers it either way. */
        bool isUnchanged (const Placement&);

        /** Forgets a window that is gone, with what was reported to it. */
        void forget (unsigned long window);

        /** Windows remembered; at most `limit`, after which they are all forgotten. */
        size_t size() const { return last.size(); }

        static constexpr size_t limit = 256;

    private:
        std::map<std::tuple<unsigned long, unsigned long, bool>, Placement> last;
    };
}
