// JUCE's X11 declarations (XWindowSystem, X11Symbols) are only visible with this set first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/HeldWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

HeldWindowEvents::HeldWindowEvents (juce::Component& window)
    : vBlank (&window, [] { deliver(); })
{
}

int HeldWindowEvents::deliver()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return 0;

    int waiting = 0, connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        // Looks only at what was already read: no request goes to the server.
        waiting = x11->xEventsQueued (display, QueuedAlready);
        connection = x11->xConnectionNumber (display);
    }

    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);

    return waiting;
   #else
    return 0;
   #endif
}
