// JUCE's X11 declarations (XWindowSystem, X11Symbols) are only visible with this set first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/WindowSizeHints.h"

namespace WindowSizeHints
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Null until keep() has put the replacement in place.
    juce::X11Symbols::XSetWMNormalHints jucesOwnWrite = nullptr;

    // Looks the handle up among JUCE's peers; a handle that belongs to none counts as not fixed,
    // so its hints go out as they came.
    bool isFixedWindow (::Window handle)
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer (i);

            if ((::Window) peer->getNativeHandle() == handle)
            {
                const auto flags = peer->getStyleFlags();
                return (flags & juce::ComponentPeer::windowHasTitleBar) != 0
                    && (flags & juce::ComponentPeer::windowIsResizable) == 0;
            }
        }

        return false;
    }

    // JUCE's write of the bare size and place: for a fixed window the size is the only one.
    void writeKeepingTheSize (::Display* display, ::Window handle, XSizeHints* hints)
    {
        // Only a write with a size and without limits is completed; one that brings its own
        // minimum or maximum keeps them.
        if (hints != nullptr && (hints->flags & (PMinSize | PMaxSize)) == 0 && (hints->flags & USSize) != 0
            && isFixedWindow (handle))
        {
            hints->flags |= PMinSize | PMaxSize;
            // A bare 800 x 600 becomes a minimum and a maximum of 800 x 600.
            hints->min_width = hints->max_width = hints->width;
            hints->min_height = hints->max_height = hints->height;
        }

        jucesOwnWrite (display, handle, hints);
    }
} // namespace
#endif

void keep()
{
#if JUCE_LINUX || JUCE_BSD
    auto* x11 = juce::X11Symbols::getInstance();

    // Without this test a second call would save the replacement as JUCE's own function, and it
    // would then call itself without end.
    if (jucesOwnWrite == nullptr && x11->xSetWMNormalHints != &writeKeepingTheSize)
    {
        jucesOwnWrite = x11->xSetWMNormalHints;
        x11->xSetWMNormalHints = &writeKeepingTheSize;
    }
#endif
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> read (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    // Reading hints must not be what creates the window system.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr || window.getPeer() == nullptr)
        return {};

    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The property holds the 18 values of XSizeHints as 32-bit items, read back as longs.
    juce::XWindowSystemUtilities::GetXProperty property (display, (::Window) window.getWindowHandle(), XA_WM_NORMAL_HINTS,
                                                         0, 18, false, XA_WM_SIZE_HINTS);

    // Nine items are the least that hold values[8], the last one read below.
    if (! property.success || property.actualFormat != 32 || property.numItems < 9)
        return {};

    // Xlib hands 32-bit items over as longs, which take 8 bytes each on 64-bit Linux, so a cast to
    // int would read the wrong values.
    const auto* values = reinterpret_cast<const long*> (property.data);
    juce::Rectangle<int> minimum, maximum;

    // The sizes mean something only when their flag is set; otherwise the rectangle stays empty.
    if ((values[0] & PMinSize) != 0)
        minimum.setSize ((int) values[5], (int) values[6]);

    if ((values[0] & PMaxSize) != 0)
        maximum.setSize ((int) values[7], (int) values[8]);

    return { minimum, maximum };
#else
    juce::ignoreUnused (window);
    return {};
#endif
}
} // namespace WindowSizeHints
