#pragma once

namespace brantel::test
{
/**
    Stands in for a desktop's window manager on a private X server, as far as closing windows
    goes. It creates the window-protocol atoms before the app starts (JUCE only looks them up,
    so on a bare server its windows would neither announce nor hear WM_DELETE_WINDOW) and stays
    connected, because an X server left without clients resets and forgets them. It asks a
    window to close as a title bar's close button does.
*/
class WindowManagerStandIn
{
public:
    explicit WindowManagerStandIn (const char* displayName);
    ~WindowManagerStandIn();

    bool isConnected() const noexcept { return display != nullptr; }

    /** Sends WM_DELETE_WINDOW to the window; returns whether it was sent. */
    bool askToClose (unsigned long windowId);

private:
    void* display = nullptr;

    WindowManagerStandIn (const WindowManagerStandIn&) = delete;
    WindowManagerStandIn& operator= (const WindowManagerStandIn&) = delete;
};

} // namespace brantel::test
