#include "DesktopSession.h"
#include "gui/lnf/Colours.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    bool closeTo (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
               && std::abs (a.getBlue() - b.getBlue()) <= 2;
    }

    /**
        Where the editor lies in a screenshot of the app's window, found from its footbar: the
        lowest band of the window with a shadow line on top. Its bottom row is one past the
        editor's last row; its top is not found, as the wrapper's title bar and notices vary.
    */
    struct EditorInWindow
    {
        int left = -1, right = -1, bottom = -1;
        int width() const { return right - left; }
    };

    EditorInWindow locateEditor (const juce::Image& shot)
    {
        EditorInWindow found;
        const auto midX = shot.getWidth() / 2;
        for (int y = shot.getHeight() - 2; y >= 0 && found.bottom < 0; --y)
            if (closeTo (shot.getPixelAt (midX, y), colours::bgShadow) && closeTo (shot.getPixelAt (midX, y + 1), colours::bgDark))
                found.bottom = y + 25;
        if (found.bottom < 0)
            return found;

        // Just under the shadow line: above the version text and the corner resizer.
        const auto row = found.bottom - 23;
        for (found.left = midX; found.left > 0 && closeTo (shot.getPixelAt (found.left - 1, row), colours::bgDark); --found.left) {}
        for (found.right = midX; found.right < shot.getWidth() && closeTo (shot.getPixelAt (found.right, row), colours::bgDark); ++found.right) {}
        return found;
    }

    /** Waits for the window's first full paint and says where the editor is in it. */
    EditorInWindow waitForEditor (const test::DesktopSession& desktop, const juce::String& window, juce::Image& shot)
    {
        EditorInWindow editor;
        test::DesktopSession::waitUntil ([&]
                                         {
                                             shot = desktop.screenshot (window);
                                             editor = shot.isValid() ? locateEditor (shot) : EditorInWindow {};
                                             return editor.bottom > 0;
                                         },
                                         20000);
        return editor;
    }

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
