// Kept apart from the JUCE and GoogleTest headers: Xlib defines macros (None, Bool, Status,
// True, False) that clash with them.
#include "WindowManagerStandIn.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace brantel::test
{
namespace
{
    // The header keeps the connection as void* so that it needs no Xlib include; this is where it
    // turns back into a Display.
    Display* asDisplay (void* d) { return static_cast<Display*> (d); }
} // namespace

WindowManagerStandIn::WindowManagerStandIn (const char* displayName)
    : display (XOpenDisplay (displayName))
{
    if (display == nullptr)
        return;

    // False for only_if_exists makes the server create each atom it doesn't know yet, where True
    // would just return None.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW" })
        XInternAtom (asDisplay (display), name, False);
    XSync (asDisplay (display), False);
}

WindowManagerStandIn::~WindowManagerStandIn()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

// A true result means that Xlib could send the event, not that the window closed.
bool WindowManagerStandIn::askToClose (unsigned long windowId)
{
    if (display == nullptr)
        return false;

    auto* d = asDisplay (display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window> (windowId);
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read the data as longs: l[0] names the protocol, l[1] is the
    // time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const auto sent = XSendEvent (d, event.xclient.window, False, NoEventMask, &event) != 0;
    // XSendEvent only queues the request; XSync flushes it and waits until the server has handled
    // it.
    XSync (d, False);
    return sent;
}

} // namespace brantel::test
