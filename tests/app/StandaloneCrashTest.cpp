// End to end: the real standalone app restores a session hosting TestGain in a process of its
// own; TestGain crashes as its editor opens. The plug-in window says so, the user clicks Reload,
// and the app, never touched by the crash, starts it again.
#include "DesktopSession.h"
#include "hosting/BuiltPlugin.h"
#include "hosting/UnavailablePluginNotice.h"
#include "foundation/state/StateSerializer.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    /** How many times Probehost's log says it started hosting TestGain. */
    int timesHosted (const juce::File& log)
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.contains ("Hosting Cinderhold Test Gain"))
                ++count;
        return count;
    }
} // namespace

TEST (StandaloneCrash, AHostedPluginThatCrashesIsSaidSoInItsWindowAndReloadStartsItAgain)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    juce::TemporaryFile tempHome;
    const auto home = tempHome.getFile();
    const auto config = home.getChildFile (".config");
    ASSERT_TRUE (config.getChildFile ("Brantel/Cinderhold").createDirectory());

    // The machine knows TestGain, and the last session hosted it with a fault in its editor.
    const auto testGain = test::describeTestGainVst3();
    ASSERT_TRUE (testGain.fileOrIdentifier.isNotEmpty());
    {
        juce::KnownPluginList list;
        list.addType (testGain);
        juce::PropertiesFile known (config.getChildFile ("Brantel/Cinderhold/Cinderhold.props"), {});
        known.setValue ("pluginList", list.createXml().get());
        ASSERT_TRUE (known.saveIfNeeded());

        PluginProcessor processor;
        processor.getNonParams().filterState.set (test::testGainVst3State (0.5f, 0, "crashEditor").toBase64Encoding());
        processor.getNonParams().fileOrIdentifier.set (testGain.fileOrIdentifier);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto utf8 = foundation::StateSerializer::readText (saved.getData(), saved.getSize());
        juce::PropertiesFile settings (config.getChildFile ("Cinderhold.settings"), {});
        settings.setValue ("filterState", juce::MemoryBlock (utf8.data(), utf8.size()).toBase64Encoding());
        ASSERT_TRUE (settings.saveIfNeeded());
    }
    const auto log = config.getChildFile ("Brantel/Cinderhold/Probehost.log");

    test::DesktopSession desktop (home);
    ASSERT_TRUE (desktop.isRunning());
    ASSERT_TRUE (desktop.startApp());
    const auto app = desktop.waitForWindow ("Cinderhold", 60000);
    ASSERT_TRUE (app.isNotEmpty());

    // The plug-in window opens with the session's plug-in, which dies showing its editor: in
    // its place, the notice with Reload and Remove.
    const auto pluginWindow = desktop.waitForWindow ("Plugin", 30000);
    ASSERT_TRUE (pluginWindow.isNotEmpty());
    ASSERT_TRUE (test::DesktopSession::waitUntil ([&]
                                                  {
                                                      const auto size = desktop.windowGeometry (pluginWindow);
                                                      return size.getWidth() == UnavailablePluginNotice::width
                                                             && size.getHeight() == UnavailablePluginNotice::failedHeight;
                                                  },
                                                  20000));
    EXPECT_TRUE (desktop.isAppRunning());
    EXPECT_EQ (timesHosted (log), 1);
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("CINDERHOLD_SCREENSHOT_DIR", {}); dir.isNotEmpty())
        desktop.saveScreenshot (pluginWindow, juce::File (dir).getChildFile ("plugin-crashed.png"));

    // Reload, where the notice shows it (its buttons share its bottom row): a second process.
    const auto width = UnavailablePluginNotice::width;
    const auto height = UnavailablePluginNotice::failedHeight;
    desktop.click (pluginWindow, width / 2 - 6 - 55, height - 12 - 14);
    ASSERT_TRUE (test::DesktopSession::waitUntil ([&] { return timesHosted (log) == 2; }, 20000)) << log.loadFileAsString();
    EXPECT_TRUE (desktop.isAppRunning());

    // It opens its editor again, and crashes again: the app is still there to say so.
    juce::Thread::sleep (1000);
    EXPECT_TRUE (desktop.isAppRunning());
    EXPECT_TRUE (desktop.closeApp (app));
}

} // namespace brantel
