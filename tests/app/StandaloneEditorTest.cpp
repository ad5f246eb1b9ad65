#include "DesktopSession.h"
#include "gui/lnf/Colours.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    /** Where the editor sits in a screenshot of the app's window: its bottom rows are the footbar. */
    struct EditorInWindow
    {
        int bottom = 0; // one past the editor's last row
        int width = 0;
    };

    using test::DesktopSession;
    const auto closeTo = &DesktopSession::closeTo;

    EditorInWindow locateEditor (const juce::Image& shot)
    {
        const auto footbar = DesktopSession::findFootbar (shot);
        return { footbar.getBottom(), footbar.getWidth() };
    }
} // namespace

TEST (StandaloneEditor, ShowsTheEditorAndReopensAtTheSizeItWasResizedTo)
{
    if (! test::DesktopSession::toolsAvailable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";

    juce::TemporaryFile tempHome;
    juce::Rectangle<int> resizedWindow;
    {
        test::DesktopSession desktop (tempHome.getFile());
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());

        // Wait for the first full paint: the seam of the default 780-high editor shows.
        juce::Image shot;
        EditorInWindow editor;
        ASSERT_TRUE (test::DesktopSession::waitUntil ([&]
                                                      {
                                                          shot = desktop.screenshot (window);
                                                          editor = locateEditor (shot);
                                                          return shot.isValid() && editor.bottom > 0;
                                                      },
                                                      20000));
        EXPECT_EQ (editor.width, 1500);
        const auto top = editor.bottom - 780;
        ASSERT_GE (top, 0);
        EXPECT_TRUE (closeTo (shot.getPixelAt (20, top + 555), colours::bgHighlight));
        EXPECT_TRUE (closeTo (shot.getPixelAt (20, top + 556), colours::bgLight));
        EXPECT_TRUE (closeTo (shot.getPixelAt (700, top + 700), colours::bgLight));

        // The user drags the editor's bottom-right corner 200 pixels left and 80 up.
        const auto before = desktop.windowGeometry (window);
        desktop.drag (window, { before.getWidth() - 4, before.getHeight() - 4 }, { before.getWidth() - 204, before.getHeight() - 84 });
        ASSERT_TRUE (test::DesktopSession::waitUntil ([&] { return locateEditor (desktop.screenshot (window)).width == 1300; }, 10000))
            << desktop.windowGeometry (window).toString();
        resizedWindow = desktop.windowGeometry (window);
        EXPECT_EQ (resizedWindow.getHeight(), before.getHeight() - 80);

        ASSERT_TRUE (desktop.closeAppWindow (window));
    }
    {
        test::DesktopSession desktop (tempHome.getFile());
        ASSERT_TRUE (desktop.isRunning());
        ASSERT_TRUE (desktop.startApp());
        const auto window = desktop.waitForWindow();
        ASSERT_TRUE (window.isNotEmpty());

        juce::Image shot;
        EditorInWindow editor;
        ASSERT_TRUE (test::DesktopSession::waitUntil ([&]
                                                      {
                                                          shot = desktop.screenshot (window);
                                                          editor = locateEditor (shot);
                                                          return shot.isValid() && editor.bottom > 0;
                                                      },
                                                      20000));
        EXPECT_EQ (desktop.windowGeometry (window).getWidth(), resizedWindow.getWidth());
        EXPECT_EQ (desktop.windowGeometry (window).getHeight(), resizedWindow.getHeight());
        EXPECT_EQ (editor.width, 1300);
        // The seam keeps its distance from the bottom in the smaller editor.
        EXPECT_TRUE (closeTo (shot.getPixelAt (20, editor.bottom - 225), colours::bgHighlight));
        desktop.quitApp();
    }
}

} // namespace brantel
