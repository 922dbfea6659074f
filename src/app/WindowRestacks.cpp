// JUCE's X11 declarations (XWindowSystem, X11Symbols) are only visible with this set first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/WindowRestacks.h"

namespace WindowRestacks
{
bool Placements::isUnchanged (const Placement& placement)
{
    const auto key = std::make_tuple (placement.window, placement.reportedTo, placement.synthetic);
    const auto found = last.find (key);

    if (found != last.end())
    {
        const auto& was = found->second;
        const auto same = was.x == placement.x && was.y == placement.y && was.width == placement.width
                       && was.height == placement.height && was.borderWidth == placement.borderWidth;
        found->second = placement;
        return same;
    }

    // Windows of other programs come and go unseen; a window forgotten here only has its next
    // event passed on as it came.
    if (last.size() >= limit)
        last.clear();

    last.emplace (key, placement);
    return false;
}

void Placements::forget (unsigned long window)
{
    for (auto i = last.begin(); i != last.end();)
    {
        if (std::get<0> (i->first) == window || std::get<1> (i->first) == window)
            i = last.erase (i);
        else
            ++i;
    }
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
    juce::X11Symbols::XNextEvent jucesOwnRead = nullptr;
    Placements placements;

    bool isJucesWindow (::Window handle)
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if ((::Window) juce::ComponentPeer::getPeer (i)->getNativeHandle() == handle)
                return true;

        return false;
    }

    // JUCE reads every event it handles through this call.
    int readEvent (::Display* display, XEvent* event)
    {
        const auto result = jucesOwnRead (display, event);

        if (event->type == DestroyNotify)
        {
            placements.forget (event->xdestroywindow.window);
        }
        else if (event->type == ConfigureNotify)
        {
            const auto& configure = event->xconfigure;
            const auto unchanged = placements.isUnchanged ({ configure.window, configure.event, configure.send_event != False,
                                                             configure.x, configure.y, configure.width, configure.height,
                                                             configure.border_width });
            const auto raisesJucesWindow = configure.send_event == False && configure.above != None
                                        && isJucesWindow (configure.window);

            // The two events share their leading fields (window, x, y).
            if (unchanged && ! raisesJucesWindow)
                event->type = GravityNotify;
        }

        return result;
    }
} // namespace
#endif

void keep()
{
#if JUCE_LINUX || JUCE_BSD
    auto* x11 = juce::X11Symbols::getInstance();

    if (jucesOwnRead == nullptr && x11->xNextEvent != &readEvent)
    {
        jucesOwnRead = x11->xNextEvent;
        x11->xNextEvent = &readEvent;
    }
#endif
}
} // namespace WindowRestacks
