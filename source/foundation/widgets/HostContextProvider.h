#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel::foundation
{
/**
    Reaches the host's own context menu for a parameter (automation, MIDI learn, ...) through
    the editor it belongs to. Hosts that offer no such menu, and the standalone app, give none.
*/
class HostContextProvider
{
public:
    HostContextProvider (const juce::AudioProcessor& processor, juce::AudioProcessorEditor& editor);

    /** The host's menu for this parameter, or nullptr when the host offers none. */
    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::RangedAudioParameter& param) const;

    /** Shows the host's menu for this parameter at the mouse, if the host offers one. */
    void showParameterContextPopupMenu (const juce::RangedAudioParameter& param) const;

private:
    const juce::AudioProcessor& processor;
    juce::AudioProcessorEditor& editor;
};

} // namespace brantel::foundation
