#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
class PluginProcessor;

// Placeholder until the toolbar with its power button, title, preset bar and "PLUGINS" is built.
class ToolbarComponent : public juce::Component
{
public:
    explicit ToolbarComponent (PluginProcessor&) {}
};

} // namespace brantel
