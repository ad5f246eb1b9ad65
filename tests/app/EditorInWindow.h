#pragma once

#include "DesktopSession.h"
#include "gui/lnf/Colours.h"

namespace brantel::test
{
inline bool closeTo (juce::Colour a, juce::Colour b)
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

inline EditorInWindow locateEditor (const juce::Image& shot)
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
inline EditorInWindow waitForEditor (const DesktopSession& desktop, const juce::String& window, juce::Image& shot)
{
    EditorInWindow editor;
    DesktopSession::waitUntil ([&]
                               {
                                   shot = desktop.screenshot (window);
                                   editor = shot.isValid() ? locateEditor (shot) : EditorInWindow {};
                                   return editor.bottom > 0;
                               },
                               20000);
    return editor;
}

} // namespace brantel::test
