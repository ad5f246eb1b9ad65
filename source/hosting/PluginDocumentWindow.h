#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
// Placeholder until the hosted plug-in's window is built.
class PluginDocumentWindow : public juce::DocumentWindow
{
public:
    PluginDocumentWindow() : juce::DocumentWindow ("Plugin", juce::Colours::black, juce::DocumentWindow::allButtons, false) {}
};

} // namespace brantel
