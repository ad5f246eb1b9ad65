/*
 * Wraps a button of a chosen type and leaves both directions of the parameter link to a JUCE
 * attachment.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel
{
/** One button that toggles a bool parameter and follows it, whoever changes it. */
template <typename ButtonType = juce::TextButton>
class BooleanParameterComponent : public juce::Component
{
public:
    explicit BooleanParameterComponent (juce::RangedAudioParameter& param)
    {
        setComponentID (param.getParameterID());
        // The attachment writes the toggle state it finds on a click, so the click itself must
        // flip it.
        button.setClickingTogglesState (true);
        attachment = std::make_unique<juce::ButtonParameterAttachment> (param, button, nullptr);
        addAndMakeVisible (button);
    }

    void resized() override { button.setBounds (getLocalBounds()); }

    ButtonType& getButton() noexcept { return button; }

private:
    ButtonType button;
    // Declared after the button so that it is destroyed first, while the button it listens to
    // still exists.
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BooleanParameterComponent)
};

} // namespace brantel
