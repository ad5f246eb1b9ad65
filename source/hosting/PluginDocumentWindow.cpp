#include "PluginDocumentWindow.h"

namespace brantel
{
namespace
{
    // A process without a display (a headless test, a render) cannot create a native window;
    // the window then stays an ordinary component that still holds and sizes its content.
    bool canShowWindows()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
} // namespace

PluginDocumentWindow::PluginDocumentWindow()
    : juce::DocumentWindow ("Plugin", juce::Colours::black, juce::DocumentWindow::allButtons, false)
{
    setResizable (false, false);

    // The title bar is switched before the window reaches the desktop: switching it on a
    // window already there recreates the native window and brings it to the front, which
    // would show an empty window.
    setUsingNativeTitleBar (true);
    if (canShowWindows())
        addToDesktop();
}

void PluginDocumentWindow::closeButtonPressed()
{
    setVisible (false);
}

} // namespace brantel
