#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel
{
class PluginManager;

// Placeholder until the plug-in browser is built; it already owns the button whose
// visibility decides whether the editor shows the browser column.
class PluginLoaderComponent : public juce::Component
{
public:
    explicit PluginLoaderComponent (PluginManager&)
    {
        addAndMakeVisible (closeButton);
    }

    juce::TextButton closeButton { "CLOSE" };
};

} // namespace brantel
