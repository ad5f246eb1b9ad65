#include "PluginDocumentWindow.h"

namespace brantel
{
namespace
{
    bool canShowWindows()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
} // namespace

PluginDocumentWindow::PluginDocumentWindow()
    : juce::DocumentWindow ("Plugin", juce::Colours::black, juce::DocumentWindow::allButtons, false)
{
    setResizable (false, false);
    setUsingNativeTitleBar (true);
}

void PluginDocumentWindow::visibilityChanged()
{
    // The native window is made when the window is first shown. An editor that is built but
    // never shows a plug-in (a host's or a build tool's probe, a headless test) then needs no
    // display, and no empty window ever flashes up.
    if (isVisible() && ! isOnDesktop() && canShowWindows())
        addToDesktop();

    juce::DocumentWindow::visibilityChanged();
}

void PluginDocumentWindow::closeButtonPressed()
{
    setVisible (false);
}

} // namespace brantel
