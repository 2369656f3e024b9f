/*
 * Finding, closing and grabbing a window each open a connection to the server named by DISPLAY and
 * drop it on return, so those calls share only the window id. The id comes from a walk down the
 * window tree. A Cover keeps its connection until its destructor, because the server normally
 * destroys a client's windows when that client disconnects.
 */
#include "host/sdl/x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace td::test {

namespace {

struct DisplayCloser {
    void operator()(::Display* d) const { XCloseDisplay(d); }
};
using XConnection = std::unique_ptr<::Display, DisplayCloser>;

XConnection connect() {
    return XConnection(XOpenDisplay(nullptr));
}

// Goes depth first and tests a window before its children, so an outer match wins over one nested
// inside it. An unnamed window still has its children searched.
Window search(::Display* d, Window parent, const std::string& prefix) {
    char* name = nullptr;
    if (XFetchName(d, parent, &name) && name != nullptr) {
        bool match = std::string(name).rfind(prefix, 0) == 0;
        XFree(name);
        if (match) return parent;
    }
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = search(d, children[i], prefix);
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

unsigned long findWindow(const std::string& prefix) {
    XConnection d = connect();
    if (!d) return 0;
    return search(d.get(), DefaultRootWindow(d.get()), prefix);
}

bool requestClose(unsigned long window) {
    XConnection d = connect();
    if (!d) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server hands the event to the client that created the window. A
    // true result does not mean the window has closed.
    bool sent = XSendEvent(d.get(), window, False, NoEventMask, &event) != 0;
    XFlush(d.get());
    return sent;
}

WindowImage grabWindow(unsigned long window) {
    WindowImage image;
    XConnection d = connect();
    if (!d) return image;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d.get(), window, &attributes)) return image;
    // Read from the root window at the window's place: what the screen shows there.
    Window root = DefaultRootWindow(d.get()), child;
    int rootX = 0, rootY = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the corner is translated to root coordinates.
    XTranslateCoordinates(d.get(), window, root, 0, 0, &rootX, &rootY, &child);
    XImage* x = XGetImage(d.get(), root, rootX, rootY, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (x == nullptr) return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int px = 0; px < image.width; ++px)
            image.rgb[static_cast<std::size_t>(y) * image.width + px] =
                static_cast<std::uint32_t>(XGetPixel(x, px, y)) & 0xFFFFFFu;
    XDestroyImage(x);
    return image;
}

Cover::Cover(unsigned long window) {
    ::Display* d = XOpenDisplay(nullptr);
    display_ = d;
    // After an early return cover_ stays 0, so shown() is false, and the destructor still closes a
    // connection that was opened.
    if (d == nullptr) return;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, window, &attributes)) return;
    Window root = DefaultRootWindow(d), child;
    int x = 0, y = 0;
    XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child);
    XSetWindowAttributes set{};
    set.override_redirect = True;
    set.background_pixel = WhitePixel(d, DefaultScreen(d));
    cover_ = XCreateWindow(d, root, x, y, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(d, cover_);
    // Waits until the server has handled the create and the map, so a grab on another connection
    // comes after them.
    XSync(d, False);
}

Cover::~Cover() {
    auto* d = static_cast<::Display*>(display_);
    if (d == nullptr) return;
    if (cover_ != 0) XDestroyWindow(d, cover_);
    XSync(d, False);
    XCloseDisplay(d);
}

}  // namespace td::test
