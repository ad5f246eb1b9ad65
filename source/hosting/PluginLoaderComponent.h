#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel
{
class PluginManager;

// Placeholder until the plug-in browser is built; it already owns the buttons the editor
// controller drives, and "CLOSE" decides whether the editor shows the browser column.
class PluginLoaderComponent : public juce::Component
{
public:
    explicit PluginLoaderComponent (PluginManager&)
    {
        addAndMakeVisible (openButton);
        addAndMakeVisible (deactivateButton);
        addAndMakeVisible (closeButton);
    }

    /** Opens the plug-in selected in the list. */
    void onOpenPlugin() {}

    juce::TextButton openButton { "OPEN" };
    juce::TextButton deactivateButton { "DEACTIVATE" };
    juce::TextButton closeButton { "CLOSE" };
};

} // namespace brantel
