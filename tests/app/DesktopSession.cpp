#include "DesktopSession.h"

#include <csignal>
#include <sys/wait.h>

namespace brantel::test
{
namespace
{
    juce::String quoted (const juce::String& s)
    {
        return "'" + s.replace ("'", "'\\''") + "'";
    }

    // The app is started through a shell, so it is not our child and we cannot wait for it; a
    // process that has ended but was not reaped yet counts as ended.
    bool processAlive (int pid)
    {
        if (pid <= 0 || ::kill (pid, 0) != 0)
            return false;
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return ! stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
    }
} // namespace

bool DesktopSession::toolsAvailable()
{
    return std::system ("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null") == 0;
}

DesktopSession::DesktopSession (juce::File homeFolder, int screenWidth, int screenHeight)
    : home (std::move (homeFolder)),
      scratch (juce::File::createTempFile ("cinderhold-desktop"))
{
    scratch.createDirectory();
    home.createDirectory();

    // Display :0 and the few above it are where a developer's own X session, and JUCE itself when
    // DISPLAY is unset, look first; a test's server stays well clear of them. A number another
    // server holds makes Xvfb exit at once, and the next one is tried.
    const auto pidFile = scratch.getChildFile ("xvfb.pid");
    for (int number = 120; number < 400 && displayName.isEmpty(); ++number)
    {
        if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
            continue;

        const auto command = "Xvfb :" + juce::String (number) + " -screen 0 " + juce::String (screenWidth) + "x"
                             + juce::String (screenHeight) + "x24 -nolisten tcp >/dev/null 2>&1 & echo $! >"
                             + quoted (pidFile.getFullPathName());
        if (std::system (command.toRawUTF8()) != 0)
            return;

        serverPid = pidFile.loadFileAsString().trim().getIntValue();

        // Two tests may start a server on the same free number at once; the lock file names
        // the one that won, and the other exits. A socket alone could be the winner's.
        const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));
        const auto lock = juce::File ("/tmp/.X" + juce::String (number) + "-lock");
        const auto ours = [&] { return socket.exists() && lock.loadFileAsString().trim().getIntValue() == serverPid; };
        waitUntil ([&] { return ours() || ! processAlive (serverPid); }, 15000);
        if (processAlive (serverPid) && ours())
            displayName = ":" + juce::String (number);
        else
            serverPid = 0;
    }
}

DesktopSession::~DesktopSession()
{
    if (isAppRunning())
        interruptApp (5000);
    if (processAlive (appPid))
        ::kill (appPid, SIGKILL);
    if (serverPid > 0)
        ::kill (serverPid, SIGTERM);
    scratch.deleteRecursively();
}

int DesktopSession::run (const juce::String& command, juce::String* output) const
{
    const auto outFile = scratch.getNonexistentChildFile ("out", ".txt");
    const auto full = "DISPLAY=" + displayName + " HOME=" + quoted (home.getFullPathName()) + " sh -c " + quoted (command)
                      + " >" + quoted (outFile.getFullPathName()) + " 2>/dev/null";
    const auto status = std::system (full.toRawUTF8());
    if (output != nullptr)
        *output = outFile.loadFileAsString();
    outFile.deleteFile();
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

bool DesktopSession::startApp (const juce::String& executable, const juce::String& arguments)
{
    const auto pidFile = scratch.getChildFile ("app.pid");
    const auto logFile = scratch.getChildFile ("app.log");
    run (quoted (executable) + " " + arguments + " >" + quoted (logFile.getFullPathName()) + " 2>&1 & echo $! >"
         + quoted (pidFile.getFullPathName()));
    appPid = pidFile.loadFileAsString().trim().getIntValue();
    return processAlive (appPid);
}

bool DesktopSession::isAppRunning() const
{
    return processAlive (appPid);
}

juce::String DesktopSession::waitForWindow (const juce::String& title, int timeoutMs) const
{
    juce::String id;
    waitUntil ([&]
               {
                   juce::String out;
                   run ("xdotool search --onlyvisible --name " + quoted ("^" + title + "$"), &out);
                   id = juce::StringArray::fromLines (out.trim())[0].trim();
                   return id.isNotEmpty();
               },
               timeoutMs);
    return id;
}

bool DesktopSession::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}

bool DesktopSession::saveScreenshot (const juce::String& windowId, const juce::File& png) const
{
    png.deleteFile();
    return run ("import -window " + windowId + " " + quoted ("png:" + png.getFullPathName())) == 0 && png.existsAsFile();
}

juce::Image DesktopSession::screenshot (const juce::String& windowId) const
{
    const auto png = scratch.getNonexistentChildFile ("shot", ".png");
    if (! saveScreenshot (windowId, png))
        return {};
    auto image = juce::ImageFileFormat::loadFrom (png);
    png.deleteFile();
    return image;
}

juce::Rectangle<int> DesktopSession::windowGeometry (const juce::String& windowId) const
{
    juce::String out;
    run ("xdotool getwindowgeometry --shell " + windowId, &out);
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines (out))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

void DesktopSession::click (const juce::String& windowId, int x, int y, int button) const
{
    run ("xdotool mousemove --window " + windowId + " " + juce::String (x) + " " + juce::String (y) + " sleep 0.1 click "
         + juce::String (button));
}

void DesktopSession::doubleClick (const juce::String& windowId, int x, int y) const
{
    run ("xdotool mousemove --window " + windowId + " " + juce::String (x) + " " + juce::String (y)
         + " sleep 0.1 click --repeat 2 --delay 80 1");
}

void DesktopSession::drag (const juce::String& windowId, juce::Point<int> from, juce::Point<int> to, int steps) const
{
    juce::String command = "xdotool mousemove --window " + windowId + " " + juce::String (from.x) + " " + juce::String (from.y)
                           + " sleep 0.1 mousedown 1";
    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        command << " sleep 0.03 mousemove --window " << windowId << " " << p.x << " " << p.y;
    }
    command << " sleep 0.1 mouseup 1";
    run (command);
}

void DesktopSession::type (const juce::String& text) const
{
    run ("xdotool type --delay 40 " + quoted (text));
}

void DesktopSession::key (const juce::String& keyName) const
{
    run ("xdotool key " + quoted (keyName));
}

bool DesktopSession::closeApp (const juce::String& windowId, int timeoutMs)
{
    if (appPid <= 0)
        return false;
    // The close button sits at the right end of the window's 26-pixel title bar. A bare X
    // server with no window manager now and then loses a click that comes right after the
    // window changed size, so an unanswered click is repeated.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (isAppRunning() && juce::Time::getMillisecondCounter() < end)
    {
        const auto window = windowGeometry (windowId);
        if (! window.isEmpty())
            click (windowId, window.getWidth() - 14, 17);
        waitUntil ([this] { return ! isAppRunning(); }, 3000);
    }
    const auto ended = ! isAppRunning();
    if (ended)
        appPid = 0;
    return ended;
}

bool DesktopSession::interruptApp (int timeoutMs)
{
    if (appPid <= 0)
        return false;
    ::kill (appPid, SIGINT);
    const auto ended = waitUntil ([this] { return ! isAppRunning(); }, timeoutMs);
    if (ended)
        appPid = 0;
    return ended;
}

} // namespace brantel::test
