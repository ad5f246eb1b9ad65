#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel::test
{
/**
    A private X server (Xvfb) for one end-to-end test, with the real standalone app started on
    it under a scratch home. The app is driven as a user would, through xdotool, and looked at
    with ImageMagick's import.
*/
class DesktopSession
{
public:
    /** Whether Xvfb, xdotool and import are all installed. */
    static bool toolsAvailable();

    explicit DesktopSession (juce::File home, int screenWidth = 1920, int screenHeight = 1080);
    ~DesktopSession();

    bool isRunning() const noexcept { return displayName.isNotEmpty(); }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::File& getHome() const noexcept { return home; }

    /** Runs a shell command with this display and home; returns its exit code, and its output when asked. */
    int run (const juce::String& command, juce::String* output = nullptr) const;

    /** Starts the standalone app (or another program) in the background. */
    bool startApp (const juce::String& executable = CINDERHOLD_STANDALONE_PATH, const juce::String& arguments = {});

    /** Waits until the app shows a window of that exact title; returns its X window id, or "" on time-out. */
    juce::String waitForWindow (const juce::String& title = "Cinderhold", int timeoutMs = 30000) const;

    /** Polls the condition every 100 ms until it holds or the time runs out; returns the condition. */
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

    /** What the window shows now, as the user would see it. */
    juce::Image screenshot (const juce::String& windowId) const;

    /** Saves a screenshot of the window to a PNG file; returns whether it worked. */
    bool saveScreenshot (const juce::String& windowId, const juce::File& png) const;

    /** The window's size as the X server has it. */
    juce::Rectangle<int> windowGeometry (const juce::String& windowId) const;

    /** Mouse and keyboard, in the window's own coordinates. */
    void click (const juce::String& windowId, int x, int y, int button = 1) const;
    void doubleClick (const juce::String& windowId, int x, int y) const;
    void drag (const juce::String& windowId, juce::Point<int> from, juce::Point<int> to, int steps = 10) const;
    void type (const juce::String& text) const;
    void key (const juce::String& keyName) const;

    /**
        Quits the app as a user does, with the close button of its main window (the app saves
        its state on the way out), and waits for it; returns whether it ended by itself.
    */
    bool closeApp (const juce::String& windowId, int timeoutMs = 15000);

    /**
        Interrupts the app (SIGINT, as Ctrl+C in a terminal would) and waits for it. JUCE's
        standalone app then quits at once, without saving its state.
    */
    bool interruptApp (int timeoutMs = 15000);

    bool isAppRunning() const;

private:
    juce::File home;
    juce::File scratch;
    juce::String displayName;
    int serverPid = 0;
    int appPid = 0;
};

} // namespace brantel::test
