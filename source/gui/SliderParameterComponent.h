#pragma once

#include "KnobSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel
{
/**
    A rotary knob with an editable value box below it, bound to one float parameter.

    The box shows and reads values with the parameter's own text rules, so "1.5k" typed into
    a frequency knob means 1500 Hz. Drags, wheel steps and typed values reach the host as
    gestures.
*/
class SliderParameterComponent : public juce::Component
{
public:
    static constexpr int textBoxHeight = 21;

    explicit SliderParameterComponent (juce::RangedAudioParameter& param);

    void resized() override;

    juce::Slider& getSlider() noexcept { return slider; }

private:
    KnobSlider slider;
    juce::SliderParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderParameterComponent)
};

} // namespace brantel
