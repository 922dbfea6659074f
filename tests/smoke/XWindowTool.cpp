// Small X11 helper for the smoke test: waits for a top-level window by title, or by the process
// that made it, and asks it to close the way a window manager's close button does (WM_DELETE_WINDOW).
//
//   velmor_xwindow wait-mapped <title> <seconds>   exit 0 once a window of that title is viewable
//   velmor_xwindow close <title>                   send WM_DELETE_WINDOW to it
//   velmor_xwindow wait-unmapped <title> <seconds> exit 0 once no window of that title is viewable
//   velmor_xwindow wait-mapped-pid <pid> <seconds> the same for a window of that process (_NET_WM_PID),
//   velmor_xwindow close-pid <pid>                 whatever its title; wait-mapped-pid prints the title
//   velmor_xwindow mapped-at-pid <pid> <seconds>   wait-mapped-pid, printing when the server's map
//                                                  event arrived (milliseconds since 1970)
//   velmor_xwindow wait-title-pid <pid> <title> <seconds>
//                                                  exit 0 once that process's window has that title;
//                                                  else print the title it has at the end
//   velmor_xwindow intern-wm-atoms                 create the atoms a window manager would have made
//   velmor_xwindow size-hints-pid <pid>            print the window's size hints: "min WxH max WxH"
//                                                  (0x0 for a size not given)
//   velmor_xwindow allowed-actions-pid <pid>       print the actions a window manager allows the
//                                                  window (_NET_WM_ALLOWED_ACTIONS), one a line
//   velmor_xwindow drop-files <x> <y> <path>...    drag the files from outside and drop them at
//                                                  (x, y) of the screen, as a file manager does
//                                                  (XDND); exit 0 once the target finished
//
// The pixels of a rectangle of a window (a window id as xdotool prints it, or "root"; a width or
// height of 0 reaches to the window's edge), as a checksum of the part that lies on the screen:
// "none" while the window cannot be read.
//
//   velmor_xwindow region <window> <x> <y> <w> <h> print the checksum
//   velmor_xwindow wait-region <window> <x> <y> <w> <h> <differ|equal> <checksum> <seconds> [<still ms>]
//                                                  exit 0 once the checksum differs from (or equals)
//                                                  the one given and has held still for that long
//                                                  (0 when not given) and the app was seen idle
//                                                  (see appResponds); print the checksum it has at
//                                                  the end, also when the time ran out
//   velmor_xwindow wait-still <window> <x> <y> <w> <h> <still ms> <seconds>
//                                                  exit 0 once the pixels held still for that long
//                                                  and the app was seen idle; print their checksum
//   velmor_xwindow pixel <window> <x> <y>          print the colour of that pixel as "r,g,b" (0 to 255)
//   velmor_xwindow screenshot <window> <file.png>  write the window's pixels (the part on the screen)
//                                                  as a PNG file; "root" for the whole screen
//   velmor_xwindow wait-idle <window> <seconds>     exit 0 once the app of the window was seen idle
//                                                  (see appResponds), having handled all it was sent
//   velmor_xwindow click-wait <window> <x> <y> <still ms> <seconds> [<button>]
//                                                  click point (x, y) of the window with the first
//                                                  (or that) button (XTest, as xdotool does), then
//                                                  wait until the window's pixels differ from before
//                                                  the click, held still for that long and the app
//                                                  was seen idle; print them
//
// The waits look every 20 ms.
//
// On a bare X server nobody has created WM_PROTOCOLS yet, and JUCE only looks atoms up (it never
// creates them), so without a window manager it would not recognise a close request. The smoke
// test therefore interns them before it starts the app, as a desktop session would have (the
// server must run with -noreset, or it forgets them when this tool disconnects).

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <zlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string windowTitle (Display* display, Window window)
{
    // JUCE stores the title as UTF8_STRING, which XFetchName refuses: read the raw property.
    XTextProperty name {};
    std::string title;

    if (XGetWMName (display, window, &name) != 0 && name.value != nullptr)
    {
        title.assign (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
    }

    return title;
}

long windowPid (Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;

    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False,
                            XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = (long) *reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    return pid;
}

// The first window below root, depth first, that `matches`.
template <typename Predicate>
Window findWindowWhere (Display* display, Window root, const Predicate& matches)
{
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        if (matches (children[i]))
            found = children[i];
        else
            found = findWindowWhere (display, children[i], matches);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

Window findWindow (Display* display, Window root, const std::string& title)
{
    return findWindowWhere (display, root, [&] (Window w) { return windowTitle (display, w) == title; });
}

bool isViewable (Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The shown window of that process with a title (the app's hidden helper windows are passed over).
Window findWindowOf (Display* display, Window root, long pid)
{
    return findWindowWhere (display, root, [&] (Window w) {
        return windowPid (display, w) == pid && ! windowTitle (display, w).empty() && isViewable (display, w);
    });
}

int ignoreErrors (Display*, XErrorEvent*) { return 0; }

long long millisecondsSince1970()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Shown
{
    Window window = 0;
    long long at = 0; // when the map event arrived, ms since 1970
};

// Waits for a top-level window of that process to be mapped. The server's MapNotify is stamped as
// soon as it is read, before any request that needs a reply: a round trip would wait behind the
// app's first paint. Without a window manager top-level windows are children of the root.
Shown waitMappedByPid (Display* display, Window root, long pid, int seconds)
{
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, False);

    // Shown before we listened: the time is only known to be no later than now.
    if (const Window w = findWindowOf (display, root, pid); w != 0)
        return { w, millisecondsSince1970() };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);

    for (;;)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != MapNotify || event.xmap.override_redirect)
                continue;

            const auto at = millisecondsSince1970();

            if (windowPid (display, event.xmap.window) == pid)
                return { event.xmap.window, at };
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return {};

        pollfd connection { ConnectionNumber (display), POLLIN, 0 };

        // Under a window manager the window is mapped inside its frame, where the root hears
        // nothing: look for it once a second.
        if (::poll (&connection, 1, (int) std::min<long long> (left, 1000)) == 0)
            if (const Window w = findWindowOf (display, root, pid); w != 0)
                return { w, millisecondsSince1970() };
    }
}

// The deepest window at (x, y) of the screen that takes drops (has XdndAware), as a file
// manager finds its target; 0 for none.
Window dropTargetAt (Display* display, Window root, int x, int y)
{
    const Atom aware = XInternAtom (display, "XdndAware", False);
    Window parent = root, found = 0;

    for (;;)
    {
        Window child = 0;
        int cx = 0, cy = 0;

        if (XTranslateCoordinates (display, root, parent, x, y, &cx, &cy, &child) == 0 || child == 0)
            return found;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, child, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            XFree (data);
            found = child;
        }

        parent = child;
    }
}

void sendDndMessage (Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent (display, target, False, NoEventMask, &event);
    XFlush (display);
}

std::string fileUri (const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";

    for (const char ch : path)
    {
        const auto c = static_cast<unsigned char> (ch);
        if (std::isalnum (c) || std::strchr ("/-_.~", c) != nullptr)
            uri += (char) c;
        else
            uri += std::string ("%") + hex[c >> 4] + hex[c & 15];
    }

    return uri;
}

// Drags the files in from outside and drops them at (x, y): enter, position, drop, and the
// file list handed over when the target asks for it. 0 once the target finished, 1 when it
// was not found or did not finish within 20 s.
int dropFiles (Display* display, Window root, int x, int y, const std::vector<std::string>& paths)
{
    const Window target = dropTargetAt (display, root, x, y);

    if (target == 0)
    {
        std::fprintf (stderr, "no drop target at %d, %d\n", x, y);
        return 1;
    }

    const Window source = XCreateSimpleWindow (display, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom (display, "XdndSelection", False);
    const Atom uriList = XInternAtom (display, "text/uri-list", False);
    const Atom enter = XInternAtom (display, "XdndEnter", False), position = XInternAtom (display, "XdndPosition", False);
    const Atom status = XInternAtom (display, "XdndStatus", False), drop = XInternAtom (display, "XdndDrop", False);
    const Atom finished = XInternAtom (display, "XdndFinished", False), copy = XInternAtom (display, "XdndActionCopy", False);
    XSetSelectionOwner (display, selection, source, CurrentTime);

    std::string list;

    for (const auto& path : paths)
        list += fileUri (path) + "\r\n";

    sendDndMessage (display, target, enter, (long) source, 3L << 24, (long) uriList, None, None);
    sendDndMessage (display, target, position, (long) source, 0, ((long) x << 16) | y, CurrentTime, (long) copy);

    // JUCE answers the enter and the position each with a status; the drop follows the second.
    int statuses = 0;
    bool dropped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (std::chrono::steady_clock::now() < deadline)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == SelectionRequest)
            {
                const auto& request = event.xselectionrequest;
                XEvent reply {};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;

                if (request.target == uriList && request.property != None)
                {
                    XChangeProperty (display, request.requestor, request.property, uriList, 8, PropModeReplace,
                                     reinterpret_cast<const unsigned char*> (list.data()), (int) list.size());
                    reply.xselection.property = request.property;
                }

                XSendEvent (display, request.requestor, False, NoEventMask, &reply);
                XFlush (display);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == status && ++statuses >= 2 && ! dropped)
            {
                // Accepted or not, the drop goes ahead: the target decides what to do with it.
                dropped = true;
                sendDndMessage (display, target, drop, (long) source, 0, CurrentTime, 0, 0);
            }
            else if (event.type == ClientMessage && event.xclient.message_type == finished)
            {
                XDestroyWindow (display, source);
                XSync (display, False);
                return 0;
            }
        }

        pollfd connection { ConnectionNumber (display), POLLIN, 0 };
        ::poll (&connection, 1, 100);
    }

    std::fprintf (stderr, "the drop was not finished\n");
    return 1;
}

// A rectangle of a window whose pixels are watched.
struct WindowArea
{
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

Window parseWindow (Display* display, const std::string& window)
{
    return window == "root" ? DefaultRootWindow (display) : (Window) std::strtoul (window.c_str(), nullptr, 0);
}

WindowArea parseRegion (Display* display, char** args)
{
    WindowArea r;
    r.window = parseWindow (display, args[0]);
    r.x = std::atoi (args[1]);
    r.y = std::atoi (args[2]);
    r.width = std::atoi (args[3]);
    r.height = std::atoi (args[4]);
    return r;
}

// Reads the pixels of window rectangles through shared memory (MIT-SHM: a frame of the app's window
// in under a millisecond, where XGetImage takes tens on a loaded machine), or with XGetImage where
// the server cannot share memory.
class Grabber
{
public:
    explicit Grabber (Display* d) : display (d)
    {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        shared = XShmQueryVersion (display, &major, &minor, &pixmaps) != 0;
    }

    ~Grabber() { release(); }

    // Reads the part of the region that lies on the screen (a zoomed window may reach past its
    // edge) and hands it to `use` as (image, width, height); false when the window cannot be read
    // (not shown, gone, or the rectangle lies outside it).
    template <typename Use>
    bool read (const WindowArea& r, Use&& use)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, r.window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;

        int x = r.x, y = r.y;
        int width = r.width > 0 ? r.width : attributes.width - r.x;
        int height = r.height > 0 ? r.height : attributes.height - r.y;

        if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > attributes.width || y + height > attributes.height)
            return false;

        int left = 0, top = 0;
        Window child = 0;

        if (XTranslateCoordinates (display, r.window, attributes.root, 0, 0, &left, &top, &child) == 0)
            return false;

        const int screenWidth = WidthOfScreen (attributes.screen), screenHeight = HeightOfScreen (attributes.screen);
        const int right = std::min (x + width, screenWidth - left), bottom = std::min (y + height, screenHeight - top);
        x = std::max (x, -left);
        y = std::max (y, -top);
        width = right - x;
        height = bottom - y;

        if (width <= 0 || height <= 0)
            return false;

        XImage* image = grab (r.window, x, y, width, height, attributes);

        if (image == nullptr)
            return false;

        use (*image, width, height);

        if (image != sharedImage)
            XDestroyImage (image);

        return true;
    }

    // FNV-1a, a pixel at a time, over the colour of every pixel of the region, row by row; "none"
    // when the window cannot be read.
    std::string checksum (const WindowArea& r)
    {
        std::uint64_t hash = 14695981039346656037ull;

        const auto add = [&hash] (unsigned long value) {
            hash ^= value;
            hash *= 1099511628211ull;
        };

        const bool readable = read (r, [&] (XImage& image, int width, int height) {
            const unsigned long colourBits = image.red_mask | image.green_mask | image.blue_mask;

            for (int row = 0; row < height; ++row)
            {
                if (image.bits_per_pixel == 32)
                {
                    // The unused byte of each pixel is left as it comes: only the colour counts.
                    const auto* pixels = reinterpret_cast<const std::uint32_t*> (image.data + (std::ptrdiff_t) row * image.bytes_per_line);

                    for (int column = 0; column < width; ++column)
                        add (pixels[column] & colourBits);
                }
                else
                {
                    for (int column = 0; column < width; ++column)
                        add (XGetPixel (&image, column, row) & colourBits);
                }
            }
        });

        if (! readable)
            return "none";

        char text[32];
        std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) hash);
        return text;
    }

private:
    XImage* grab (Window window, int x, int y, int width, int height, const XWindowAttributes& attributes)
    {
        if (shared && prepare (width, height, attributes)
            && XShmGetImage (display, window, sharedImage, x, y, AllPlanes) != 0)
            return sharedImage;

        return XGetImage (display, window, x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);
    }

    // A shared image of that size and the window's depth; false when the server refused it.
    bool prepare (int width, int height, const XWindowAttributes& attributes)
    {
        if (sharedImage != nullptr && sharedImage->width == width && sharedImage->height == height
            && sharedImage->depth == attributes.depth)
            return true;

        release();
        sharedImage = XShmCreateImage (display, attributes.visual, (unsigned int) attributes.depth, ZPixmap, nullptr, &segment,
                                       (unsigned int) width, (unsigned int) height);

        if (sharedImage == nullptr)
            return false;

        segment.shmid = shmget (IPC_PRIVATE, (size_t) sharedImage->bytes_per_line * (size_t) sharedImage->height, IPC_CREAT | 0600);
        void* memory = segment.shmid >= 0 ? shmat (segment.shmid, nullptr, 0) : reinterpret_cast<void*> (-1);

        if (memory == reinterpret_cast<void*> (-1))
        {
            if (segment.shmid >= 0)
                shmctl (segment.shmid, IPC_RMID, nullptr);

            XDestroyImage (sharedImage);
            sharedImage = nullptr;
            shared = false;
            return false;
        }

        segment.shmaddr = sharedImage->data = static_cast<char*> (memory);
        segment.readOnly = False;
        attached = XShmAttach (display, &segment) != 0;
        XSync (display, False);
        // Marked for removal now: the segment goes when both sides have let it go, also on a crash.
        shmctl (segment.shmid, IPC_RMID, nullptr);

        if (! attached)
        {
            release();
            shared = false;
        }

        return attached;
    }

    void release()
    {
        if (sharedImage == nullptr)
            return;

        if (attached)
            XShmDetach (display, &segment);

        XSync (display, False);
        shmdt (segment.shmaddr);
        sharedImage->data = nullptr;
        XDestroyImage (sharedImage);
        sharedImage = nullptr;
        attached = false;
    }

    Display* display;
    bool shared = false, attached = false;
    XShmSegmentInfo segment {};
    XImage* sharedImage = nullptr;
};

// One colour of an X pixel, the bits that `mask` picks, as an 8-bit value.
struct ColourBits
{
    explicit ColourBits (unsigned long m) : mask (m)
    {
        while (mask != 0 && ((mask >> shift) & 1) == 0)
            ++shift;

        while (mask != 0 && ((mask >> (shift + bits)) & 1) != 0)
            ++bits;
    }

    unsigned char operator() (unsigned long pixel) const
    {
        const auto value = (pixel & mask) >> shift;
        return bits == 0 ? 0 : (unsigned char) (bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
    }

    unsigned long mask;
    int shift = 0, bits = 0;
};

// Writes the image as an 8-bit RGB PNG file, quickly compressed: a picture of the screen in a few
// milliseconds, where ImageMagick's import takes most of a second on a loaded machine.
bool writePng (const std::string& path, XImage& image, int width, int height)
{
    const auto rowBytes = (size_t) width * 3 + 1;
    std::vector<unsigned char> rows (rowBytes * (size_t) height);
    const ColourBits red (image.red_mask), green (image.green_mask), blue (image.blue_mask);

    for (int y = 0; y < height; ++y)
    {
        auto* out = rows.data() + rowBytes * (size_t) y;
        const auto* pixels = reinterpret_cast<const std::uint32_t*> (image.data + (std::ptrdiff_t) y * image.bytes_per_line);
        *out++ = 0; // no filter

        for (int x = 0; x < width; ++x)
        {
            const auto pixel = image.bits_per_pixel == 32 ? pixels[x] : XGetPixel (&image, x, y);
            *out++ = red (pixel);
            *out++ = green (pixel);
            *out++ = blue (pixel);
        }
    }

    auto packedSize = compressBound ((uLong) rows.size());
    std::vector<unsigned char> packed (packedSize);

    if (compress2 (packed.data(), &packedSize, rows.data(), (uLong) rows.size(), Z_BEST_SPEED) != Z_OK)
        return false;

    std::string png ("\x89PNG\r\n\x1a\n", 8);

    const auto put32 = [] (std::string& to, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            to += (char) ((value >> shift) & 0xff);
    };

    const auto chunk = [&] (const char* type, const unsigned char* data, size_t size) {
        std::string body (type, 4);
        body.append (reinterpret_cast<const char*> (data), size);
        put32 (png, (std::uint32_t) size);
        png += body;
        put32 (png, (std::uint32_t) crc32 (0, reinterpret_cast<const Bytef*> (body.data()), (uInt) body.size()));
    };

    std::string header;
    put32 (header, (std::uint32_t) width);
    put32 (header, (std::uint32_t) height);
    header += std::string ("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace

    chunk ("IHDR", reinterpret_cast<const unsigned char*> (header.data()), header.size());
    chunk ("IDAT", packed.data(), packedSize);
    chunk ("IEND", nullptr, 0);

    std::FILE* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return false;

    const bool written = std::fwrite (png.data(), 1, png.size(), file) == png.size();
    return std::fclose (file) == 0 && written;
}

// The text of a small file of /proc ("" when it cannot be read).
std::string procText (const std::string& path)
{
    std::string text;

    if (std::FILE* f = std::fopen (path.c_str(), "r"))
    {
        char buffer[512] {};
        text.assign (buffer, std::fread (buffer, 1, sizeof (buffer) - 1, f));
        std::fclose (f);
    }

    return text;
}

// Whether the app that owns `window` has handled everything it was sent so far, seen within
// `milliseconds`: its main thread, which runs JUCE's message loop, is asleep in poll (as it is only
// with no event and no message pending). Still pixels alone cannot tell an idle app from one whose
// message thread is busy, say loading a file after a click. True when that cannot be seen: the
// window names no process of this machine, or its thread's files cannot be read.
bool appResponds (Display* display, Window window, int milliseconds)
{
    const long pid = windowPid (display, window);

    if (pid <= 0)
        return true;

    const auto task = "/proc/" + std::to_string (pid) + "/task/" + std::to_string (pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    for (;;)
    {
        // "pid (name) S ...": the state follows the name's closing parenthesis.
        const auto stat = procText (task + "/stat");
        const auto close = stat.rfind (')');
        const auto state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';

        // The system call it sleeps in (poll, ppoll, select, pselect6, epoll_wait, epoll_pwait on
        // x86-64; ppoll, pselect6, epoll_pwait on arm64), or where in the kernel it sleeps, which
        // can be read where a process may not look at a sibling's system calls.
        const auto syscall = procText (task + "/syscall");
        const auto call = syscall.substr (0, syscall.find (' '));
        const auto where = procText (task + "/wchan");
        static const char* const waits[] = { "7", "271", "23", "270", "232", "281", "73", "72", "22" };

        if (stat.empty() || (syscall.empty() && where.empty()))
            return true;

        const bool waiting = std::find (std::begin (waits), std::end (waits), call) != std::end (waits)
                             || (syscall.empty() && (where.find ("poll") != std::string::npos || where.find ("select") != std::string::npos));

        if (state == 'S' && waiting)
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

// Looks at the region every 20 ms until `done` accepts its checksum and that checksum has held
// still for `stillMs`, and (when that is not 0, and the region is not the root's) the app was then
// seen idle (see appResponds) with the region unchanged; false when the time ran out. `last` is
// the checksum seen last.
template <typename Predicate>
bool waitForRegion (Display* display, const WindowArea& r, const Predicate& done, int stillMs, int seconds, std::string& last)
{
    Grabber grabber (display);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds (seconds);
    const bool probe = stillMs > 0 && r.window != DefaultRootWindow (display);
    auto since = Clock::now();
    last.clear();

    for (;;)
    {
        const auto now = Clock::now();
        const auto sum = grabber.checksum (r);

        if (sum != last)
            since = now;

        last = sum;

        if (done (sum) && now - since >= std::chrono::milliseconds (stillMs))
        {
            if (! probe)
                return true;

            if (appResponds (display, r.window, 1000) && grabber.checksum (r) == sum)
                return true;

            // Busy, or it painted since: the region has to hold still anew.
            since = Clock::now();
        }

        if (now >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

std::string atomName (Display* display, Atom atom)
{
    char* name = XGetAtomName (display, atom);
    std::string text = name != nullptr ? name : "";

    if (name != nullptr)
        XFree (name);

    return text;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || (argc < 3 && std::strcmp (argv[1], "intern-wm-atoms") != 0))
    {
        std::fprintf (stderr, "usage: %s wait-mapped <title> <seconds> | close <title> | wait-unmapped <title> <seconds> | wait-mapped-pid <pid> <seconds> | close-pid <pid> "
                              "| mapped-at-pid <pid> <seconds> | wait-title-pid <pid> <title> <seconds> | intern-wm-atoms "
                              "| size-hints-pid <pid> | allowed-actions-pid <pid> | drop-files <x> <y> <path>... "
                              "| region <window> <x> <y> <w> <h> | wait-region <window> <x> <y> <w> <h> <differ|equal> <checksum> <seconds> [<still ms>] "
                              "| wait-still <window> <x> <y> <w> <h> <still ms> <seconds> | pixel <window> <x> <y> | screenshot <window> <file.png> | wait-idle <window> <seconds> | click-wait <window> <x> <y> <still ms> <seconds> [<button>]\n", argv[0]);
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
    else if ((command == "wait-mapped-pid" || command == "mapped-at-pid") && argc >= 4)
    {
        const auto shown = waitMappedByPid (display, root, std::atol (argv[2]), std::atoi (argv[3]));

        if (shown.window != 0)
        {
            if (command == "mapped-at-pid")
                std::printf ("%lld\n", shown.at);
            else
                std::printf ("0x%lx %s\n", (unsigned long) shown.window, windowTitle (display, shown.window).c_str());

            result = 0;
        }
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

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
    else if (command == "wait-unmapped" && argc >= 4)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (argv[3]));

        for (;;)
        {
            const auto shown = findWindowWhere (display, root, [&] (Window w) {
                return windowTitle (display, w) == title && isViewable (display, w);
            });

            if (shown == 0)
            {
                result = 0;
                break;
            }

            if (std::chrono::steady_clock::now() >= deadline)
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }
    else if (command == "wait-title-pid" && argc >= 5)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (std::atoi (argv[4]));
        std::string shown;

        while (std::chrono::steady_clock::now() < deadline)
        {
            const Window w = findWindowOf (display, root, std::atol (argv[2]));
            shown = w != 0 ? windowTitle (display, w) : std::string();

            if (shown == argv[3])
            {
                result = 0;
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        if (result != 0)
            std::printf ("%s\n", shown.c_str());
    }
    else if (command == "size-hints-pid")
    {
        const Window w = findWindowOf (display, root, std::atol (argv[2]));
        XSizeHints hints {};
        long supplied = 0;

        if (w != 0 && XGetWMNormalHints (display, w, &hints, &supplied) != 0)
        {
            const bool min = (hints.flags & PMinSize) != 0, max = (hints.flags & PMaxSize) != 0;
            std::printf ("min %dx%d max %dx%d\n", min ? hints.min_width : 0, min ? hints.min_height : 0,
                         max ? hints.max_width : 0, max ? hints.max_height : 0);
            result = 0;
        }
    }
    else if (command == "allowed-actions-pid")
    {
        const Window w = findWindowOf (display, root, std::atol (argv[2]));
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (w != 0 && XGetWindowProperty (display, w, XInternAtom (display, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False,
                                          XA_ATOM, &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            for (unsigned long i = 0; i < count; ++i)
                std::printf ("%s\n", atomName (display, reinterpret_cast<Atom*> (data)[i]).c_str());

            XFree (data);
            result = 0;
        }
    }
    else if (command == "drop-files" && argc >= 5)
    {
        result = dropFiles (display, root, std::atoi (argv[2]), std::atoi (argv[3]), std::vector<std::string> (argv + 4, argv + argc));
    }
    else if (command == "region" && argc >= 7)
    {
        const auto sum = Grabber (display).checksum (parseRegion (display, argv + 2));
        std::printf ("%s\n", sum.c_str());
        result = sum != "none" ? 0 : 1;
    }
    else if (command == "wait-region" && argc >= 10)
    {
        const std::string mode = argv[7], given = argv[8];
        const bool differ = mode == "differ";
        std::string last;

        if (differ || mode == "equal")
        {
            const auto done = [&] (const std::string& sum) { return sum != "none" && (sum != given) == differ; };
            result = waitForRegion (display, parseRegion (display, argv + 2), done, argc >= 11 ? std::atoi (argv[10]) : 0,
                                    std::atoi (argv[9]), last) ? 0 : 1;
            std::printf ("%s\n", last.c_str());
        }
    }
    else if (command == "wait-still" && argc >= 9)
    {
        std::string last;
        const auto done = [] (const std::string& sum) { return sum != "none"; };
        result = waitForRegion (display, parseRegion (display, argv + 2), done, std::atoi (argv[7]), std::atoi (argv[8]), last) ? 0 : 1;
        std::printf ("%s\n", last.c_str());
    }
    else if (command == "pixel" && argc >= 5)
    {
        const WindowArea point { parseWindow (display, argv[2]), std::atoi (argv[3]), std::atoi (argv[4]), 1, 1 };
        result = Grabber (display).read (point, [] (XImage& image, int, int) {
            const auto pixel = XGetPixel (&image, 0, 0);
            std::printf ("%d,%d,%d\n", ColourBits (image.red_mask) (pixel), ColourBits (image.green_mask) (pixel), ColourBits (image.blue_mask) (pixel));
        }) ? 0 : 1;
    }
    else if (command == "screenshot" && argc >= 4)
    {
        const WindowArea window { parseWindow (display, argv[2]), 0, 0, 0, 0 };
        bool written = false;
        Grabber (display).read (window, [&] (XImage& image, int width, int height) { written = writePng (argv[3], image, width, height); });
        result = written ? 0 : 1;
    }
    else if (command == "wait-idle" && argc >= 4)
    {
        result = appResponds (display, parseWindow (display, argv[2]), 1000 * std::atoi (argv[3])) ? 0 : 1;
    }
    else if (command == "click-wait" && argc >= 7)
    {
        const WindowArea window { parseWindow (display, argv[2]), 0, 0, 0, 0 };
        const auto before = Grabber (display).checksum (window);
        int x = 0, y = 0;
        Window child = 0;

        if (before != "none" && XTranslateCoordinates (display, window.window, root, std::atoi (argv[3]), std::atoi (argv[4]), &x, &y, &child) != 0)
        {
            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
            const auto button = (unsigned int) (argc >= 8 ? std::atoi (argv[7]) : 1);
            XTestFakeButtonEvent (display, button, True, CurrentTime);
            XTestFakeButtonEvent (display, button, False, CurrentTime);
            XFlush (display);

            std::string last;
            const auto done = [&] (const std::string& sum) { return sum != "none" && sum != before; };
            result = waitForRegion (display, window, done, std::atoi (argv[5]), std::atoi (argv[6]), last) ? 0 : 1;
            std::printf ("%s\n", last.c_str());
        }
    }
    else if (command == "close" || command == "close-pid")
    {
        const Window w = command == "close-pid" ? findWindowOf (display, root, std::atol (argv[2])) : findWindow (display, root, title);

        if (w != 0)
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
