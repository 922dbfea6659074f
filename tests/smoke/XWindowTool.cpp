// Small X11 helper for the smoke test: waits for a top-level window by title and asks it to close
// the way a window manager's close button does (WM_DELETE_WINDOW).
//
//   velmor_xwindow wait-mapped <title> <seconds>   exit 0 once a window of that title is viewable
//   velmor_xwindow close <title>                   send WM_DELETE_WINDOW to it
//   velmor_xwindow intern-wm-atoms                 create the atoms a window manager would have made
//
// On a bare X server nobody has created WM_PROTOCOLS yet, and JUCE only looks atoms up (it never
// creates them), so without a window manager it would not recognise a close request. The smoke
// test therefore interns them before it starts the app, as a desktop session would have (the
// server must run with -noreset, or it forgets them when this tool disconnects).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{

Window findWindow (Display* display, Window root, const std::string& title)
{
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // JUCE stores the title as UTF8_STRING, which XFetchName refuses: read the raw property.
        XTextProperty name {};

        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (title == std::string (reinterpret_cast<const char*> (name.value), name.nitems))
                found = children[i];

            XFree (name.value);
        }

        if (found == 0)
            found = findWindow (display, children[i], title);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

bool isViewable (Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

int ignoreErrors (Display*, XErrorEvent*) { return 0; }

} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || (argc < 3 && std::strcmp (argv[1], "intern-wm-atoms") != 0))
    {
        std::fprintf (stderr, "usage: %s wait-mapped <title> <seconds> | close <title> | intern-wm-atoms\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "cannot open display\n");
        return 2;
    }

    XSetErrorHandler (ignoreErrors);

    const std::string command = argv[1];
    const std::string title = argc >= 3 ? argv[2] : "";
    const Window root = DefaultRootWindow (display);
    int result = 1;

    if (command == "intern-wm-atoms")
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            XInternAtom (display, name, False);

        XSync (display, False);
        result = 0;
    }
    else if (command == "wait-mapped" && argc >= 4)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (argv[3]));

        while (std::chrono::steady_clock::now() < deadline)
        {
            const Window w = findWindow (display, root, title);

            if (w != 0 && isViewable (display, w))
            {
                std::printf ("0x%lx\n", (unsigned long) w);
                result = 0;
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
    }
    else if (command == "close")
    {
        if (const Window w = findWindow (display, root, title))
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = w;
            event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;

            XSendEvent (display, w, False, NoEventMask, &event);
            XFlush (display);
            result = 0;
        }
    }

    XCloseDisplay (display);
    return result;
}
