#include "SliderParameterComponent.h"

namespace brantel
{
SliderParameterComponent::SliderParameterComponent (juce::RangedAudioParameter& param)
    : attachment (param, slider, nullptr)
{
    setComponentID (param.getParameterID());
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 0, textBoxHeight);
    addAndMakeVisible (slider);
}

void SliderParameterComponent::resized()
{
    // The look decides where the box goes inside the slider; only its height is ours.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, getWidth(), textBoxHeight);
    slider.setBounds (getLocalBounds());
}

} // namespace brantel
