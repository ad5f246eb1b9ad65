#include "EditorInWindow.h"
#include "gui/lnf/Colours.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
using test::closeTo;
using test::locateEditor;
using test::waitForEditor;

namespace
{
    std::pair<int, int> savedEditorBounds (const juce::File& home)
    {
        juce::PropertiesFile settings (home.getChildFile (".config/Cinderhold.settings"), {});
        juce::MemoryBlock block;
        block.fromBase64Encoding (settings.getValue ("filterState"));
        PluginProcessor processor;
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        return processor.getNonParams().editorBounds.get();
    }
} // namespace

TEST (StandaloneEditor, ShowsTheEditorAndReopensAtTheSizeItWasResizedTo)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    juce::TemporaryFile tempHome;
    juce::Rectangle<int> firstWindow;
    {
        test::DesktopSession desktop (tempHome.getFile());
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());

        juce::Image shot;
        const auto editor = waitForEditor (desktop, window, shot);
        ASSERT_GT (editor.bottom, 0) << "no editor footbar in the window";
        EXPECT_EQ (editor.width(), 1500);
        EXPECT_GE (editor.bottom - 780, 0);
        // The seam, 225 pixels above the bottom, and the plain background around it.
        EXPECT_TRUE (closeTo (shot.getPixelAt (editor.left + 20, editor.bottom - 225), colours::bgHighlight));
        EXPECT_TRUE (closeTo (shot.getPixelAt (editor.left + 20, editor.bottom - 224), colours::bgLight));

        // The user drags the editor's own corner 200 pixels left and 80 up.
        firstWindow = desktop.windowGeometry (window);
        const juce::Point<int> corner { editor.right - 5, editor.bottom - 5 };
        desktop.drag (window, corner, corner - juce::Point<int> { 200, 80 });
        EXPECT_TRUE (test::DesktopSession::waitUntil ([&] { return locateEditor (desktop.screenshot (window)).width() == 1300; }, 10000));

        ASSERT_TRUE (desktop.closeApp (window));
    }
    EXPECT_EQ (savedEditorBounds (tempHome.getFile()), std::make_pair (1300, 700));
    {
        test::DesktopSession desktop (tempHome.getFile());
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());

        juce::Image shot;
        const auto editor = waitForEditor (desktop, window, shot);
        EXPECT_EQ (editor.width(), 1300);
        EXPECT_EQ (desktop.windowGeometry (window).getHeight(), firstWindow.getHeight() - 80);
        EXPECT_TRUE (closeTo (shot.getPixelAt (editor.left + 20, editor.bottom - 225), colours::bgHighlight));
        EXPECT_TRUE (desktop.closeApp (window));
    }
}

} // namespace brantel
