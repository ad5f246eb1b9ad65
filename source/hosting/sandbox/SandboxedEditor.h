#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace brantel::sandbox
{
class SandboxedPluginInstance;

/**
    The editor of a plug-in that runs in a child process: on Linux the child's window, embedded
    in ours (XEmbed), at the size the plug-in's editor has. Without a display it stays an empty
    component of that size. Message thread only.
*/
class SandboxedEditor : public juce::AudioProcessorEditor
{
public:
    explicit SandboxedEditor (SandboxedPluginInstance& instance);
    ~SandboxedEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** Whether the child has opened the plug-in's editor in our window. */
    bool isShowingPluginEditor() const noexcept { return opened; }

private:
    SandboxedPluginInstance& instance;
   #if JUCE_LINUX || JUCE_BSD
    std::unique_ptr<juce::XEmbedComponent> embedded;
   #endif
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SandboxedEditor)
};

} // namespace brantel::sandbox
