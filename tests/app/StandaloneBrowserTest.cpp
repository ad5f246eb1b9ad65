// End to end: the user opens the plug-in browser of the real standalone app, scans a folder
// through the scanner program, opens a plug-in, closes its window and unloads it.
#include "DesktopSession.h"
#include "EditorInWindow.h"
#include "WindowManagerStandIn.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace brantel
{
namespace
{
    constexpr int editorWidth = 1500;
    constexpr int editorHeight = 780;
    constexpr int browserX = editorWidth - 400;

    // TestGain's own editor: its size and its flat background.
    constexpr int testGainEditorWidth = 320;
    constexpr int testGainEditorHeight = 120;
    const juce::Colour testGainBackground { 0xff2a9d8f };

    /** How many pixels of the area are within the tolerance of the colour in every channel. */
    int countPixels (const juce::Image& shot, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        int count = 0;
        area = area.getIntersection (shot.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                    && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                    ++count;
            }
        }
        return count;
    }

    /** Copies a plug-in file or bundle into the folder. */
    bool copyInto (const juce::File& plugin, const juce::File& folder)
    {
        const auto target = folder.getChildFile (plugin.getFileName());
        return plugin.isDirectory() ? plugin.copyDirectoryTo (target) : plugin.copyFileTo (target);
    }
} // namespace

TEST (StandaloneBrowser, ScansOpensClosesAndUnloadsAPluginWhileTheAppLivesOn)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
    const juce::File debianPlugin ("/usr/lib/vst3/ZamEQ2.vst3");
    if (! debianPlugin.isDirectory())
        GTEST_SKIP() << debianPlugin.getFullPathName() << " is not installed (Debian package zam-plugins)";

    juce::TemporaryFile tempHome;
    const auto home = tempHome.getFile();
    ASSERT_TRUE (home.createDirectory());

    // The folder to scan is the user's own VST3 folder, the first of the format's defaults.
    const auto folder = home.getChildFile (".vst3");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (copyInto (juce::File (CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3), folder));
    ASSERT_TRUE (copyInto (juce::File (CINDERHOLD_TEST_PLUGIN_TESTCRASH_VST3), folder));
    ASSERT_TRUE (copyInto (debianPlugin, folder));
    const auto crashing = folder.getChildFile (juce::File (CINDERHOLD_TEST_PLUGIN_TESTCRASH_VST3).getFileName());

    test::DesktopSession desktop (home);
    ASSERT_TRUE (desktop.isRunning());
    test::WindowManagerStandIn windowManager (desktop.getDisplayName().toRawUTF8());
    ASSERT_TRUE (windowManager.isConnected());
    ASSERT_TRUE (desktop.startApp());
    const auto app = desktop.waitForWindow();
    ASSERT_TRUE (app.isNotEmpty());

    // The editor is shown once its footbar is painted.
    juce::Image shot;
    const auto found = test::waitForEditor (desktop, app, shot);
    ASSERT_GT (found.bottom, 0);
    const juce::Point<int> editor (found.left, found.bottom - editorHeight);
    const auto at = [&] (int x, int y) { return editor + juce::Point<int> (x, y); };
    const auto rowCentre = [&] (int row) { return at (browserX + 100, 50 + 22 + 20 * row + 10); };

    // The column is hidden once the editor has settled; PLUGINS shows it with its buttons.
    const auto browserLine = at (browserX, 300); // the panel's shadow column at its left edge
    ASSERT_TRUE (test::DesktopSession::waitUntil ([&]
                                                  {
                                                      shot = desktop.screenshot (app);
                                                      return ! test::closeTo (shot.getPixelAt (browserLine.x, browserLine.y), colours::bgShadow);
                                                  },
                                                  5000));
    // On a bare X server, with no window manager, a click on the app's window is now and then
    // lost (the first one, or one right after the plug-in window was shown or hidden; a
    // second one works), so clicks are repeated until they take effect, as a user would.
    const auto clickUntil = [&] (juce::Point<int> where, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            desktop.click (app, where.x, where.y);
            if (test::DesktopSession::waitUntil (done, 5000))
                return true;
        }
        return false;
    };

    const auto plugins = at (editorWidth - 96 + 42, 25);
    ASSERT_TRUE (clickUntil (plugins, [&]
                             {
                                 shot = desktop.screenshot (app);
                                 return test::closeTo (shot.getPixelAt (browserLine.x, browserLine.y), colours::bgShadow);
                             }));

    // OPTIONS, then "Scan for new or updated VST3 plug-ins": the second item from the bottom.
    const auto options = at (browserX + 42, 50 + 480 + 9);
    desktop.click (app, options.x, options.y);
    juce::Thread::sleep (500);
    desktop.key ("Up");
    desktop.key ("Up");
    desktop.key ("Return");

    const auto folders = desktop.waitForWindow ("Select folders to scan...", 10000);
    ASSERT_TRUE (folders.isNotEmpty());
    juce::Thread::sleep (300);
    const auto dialog = desktop.windowGeometry (folders);

    // Only the user's folder stays in the list (rows 22 pixels high from y 61): select the
    // second folder, delete it and the one after it, then press "Scan".
    desktop.click (folders, 100, 61 + 22 + 11);
    desktop.key ("Delete");
    desktop.key ("Delete");
    juce::Thread::sleep (200);
    // "Scan" closes the dialog; a lost click leaves it open, and is repeated.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        desktop.click (folders, dialog.getWidth() / 2 - 52, dialog.getHeight() - 42);
        if (test::DesktopSession::waitUntil ([&] { return desktop.waitForWindow ("Select folders to scan...", 100).isEmpty(); }, 3000))
            break;
    }

    // The scan ends with the framework's summary, because the crashing file was excluded.
    const auto summary = desktop.waitForWindow ("Scan complete", 60000);
    ASSERT_TRUE (summary.isNotEmpty());
    EXPECT_TRUE (desktop.isAppRunning());
    desktop.key ("Return");
    ASSERT_TRUE (test::DesktopSession::waitUntil ([&] { return desktop.waitForWindow ("Scan complete", 100).isEmpty(); }, 5000));

    // The list, saved as it changes: both good plug-ins, and the crashing file excluded.
    const auto knownList = home.getChildFile (".config/Brantel/Cinderhold/Cinderhold.props");
    ASSERT_TRUE (test::DesktopSession::waitUntil ([&] { return knownList.loadFileAsString().contains (crashing.getFullPathName()); }, 5000));
    const auto stored = juce::parseXML (juce::PropertiesFile (knownList, {}).getValue ("pluginList"));
    ASSERT_NE (stored, nullptr);
    juce::StringArray names, excluded;
    for (auto* child : stored->getChildIterator())
    {
        if (child->hasTagName ("BLACKLISTED"))
            excluded.add (child->getStringAttribute ("id"));
        else
            names.add (child->getStringAttribute ("name"));
    }
    names.sort (true);
    EXPECT_EQ (names, juce::StringArray ({ "Cinderhold Test Gain", "ZamEQ2" }));
    EXPECT_EQ (excluded, juce::StringArray (crashing.getFullPathName()));

    // The table lists them by name, the excluded file last in red.
    shot = desktop.screenshot (app);
    const auto excludedRow = juce::Rectangle<int> (20, 20).withPosition (at (browserX + 1, 50 + 22 + 40)).withWidth (399);
    EXPECT_GT (countPixels (shot, excludedRow, juce::Colours::red, 40), 20);

    // Double-clicking the first row opens TestGain's own editor in the plug-in window.
    const auto first = rowCentre (0);
    desktop.doubleClick (app, first.x, first.y);
    auto pluginWindow = desktop.waitForWindow ("Plugin", 15000);
    ASSERT_TRUE (pluginWindow.isNotEmpty());
    EXPECT_TRUE (desktop.isAppRunning());
    ASSERT_TRUE (test::DesktopSession::waitUntil ([&]
                                                  {
                                                      const auto image = desktop.screenshot (pluginWindow);
                                                      return image.isValid() && countPixels (image, image.getBounds(), testGainBackground, 3) > 1000;
                                                  },
                                                  10000));
    const auto size = desktop.windowGeometry (pluginWindow);
    EXPECT_EQ (size.getWidth(), testGainEditorWidth);
    EXPECT_EQ (size.getHeight(), testGainEditorHeight);

    // For the README: the browser with its list beside the EQ plot, and the hosted plug-in's
    // window over the plot's lower left, clear of the band's dot. The crashing test file, excluded above, is taken off the
    // list first (selected, then Delete), so that no scratch folder's path is in the picture.
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("CINDERHOLD_SCREENSHOT_DIR", {}); dir.isNotEmpty())
    {
        const auto excludedShown = [&] { return countPixels (desktop.screenshot (app), excludedRow, juce::Colours::red, 40) > 20; };
        for (int attempt = 0; attempt < 3 && excludedShown(); ++attempt)
        {
            const auto excluded = rowCentre (2);
            desktop.click (app, excluded.x, excluded.y);
            juce::Thread::sleep (300);
            desktop.key ("Delete");
            test::DesktopSession::waitUntil ([&] { return ! excludedShown(); }, 3000);
        }
        EXPECT_FALSE (excludedShown());

        const auto onScreen = desktop.windowGeometry (app).getPosition() + editor;
        desktop.run ("xdotool windowmove " + pluginWindow + " " + juce::String (onScreen.x + 150) + " " + juce::String (onScreen.y + 370));
        juce::Thread::sleep (500);
        const auto png = juce::File (dir).getChildFile ("plugin-browser.png");
        EXPECT_EQ (desktop.run ("import -window root -crop " + juce::String (editorWidth) + "x" + juce::String (editorHeight) + "+"
                                + juce::String (onScreen.x) + "+" + juce::String (onScreen.y) + " +repage png:" + png.getFullPathName()),
                   0);
        std::cout << "Screenshot: " << png.getFullPathName() << std::endl;
    }

    // The window's close button only hides it.
    ASSERT_TRUE (windowManager.askToClose (static_cast<unsigned long> (pluginWindow.getLargeIntValue())));
    ASSERT_TRUE (test::DesktopSession::waitUntil ([&] { return desktop.waitForWindow ("Plugin", 100).isEmpty(); }, 5000));
    EXPECT_TRUE (desktop.isAppRunning());

    // DEACTIVATE unloads it and brings the now empty window back to the front.
    ASSERT_TRUE (clickUntil (at (browserX + 76 + 43, 25), [&] { return desktop.waitForWindow ("Plugin", 100).isNotEmpty(); }));
    pluginWindow = desktop.waitForWindow ("Plugin", 100);
    juce::Thread::sleep (300);
    const auto empty = desktop.screenshot (pluginWindow);
    ASSERT_TRUE (empty.isValid());
    EXPECT_EQ (countPixels (empty, empty.getBounds(), testGainBackground, 3), 0);
    EXPECT_TRUE (desktop.isAppRunning());

    // Quitting through the window's close button saves the session, which hosts nothing any more.
    const auto appWindow = desktop.windowGeometry (app);
    ASSERT_TRUE (clickUntil ({ appWindow.getWidth() - 14, 17 }, [&] { return ! desktop.isAppRunning(); }));
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (juce::PropertiesFile (home.getChildFile (".config/Cinderhold.settings"), {}).getValue ("filterState")));
    PluginProcessor check;
    check.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_TRUE (check.getNonParams().fileOrIdentifier.get().isEmpty());
}

} // namespace brantel
