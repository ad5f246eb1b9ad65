#pragma once

#include "PanelHeading.h"
#include "SliderParameterComponent.h"
#include "lnf/LookAndFeels.h"

namespace brantel
{
/** The bottom-right panel: dry/wet and output gain. */
class ParamMixComponent : public juce::Component
{
public:
    ParamMixComponent (juce::RangedAudioParameter& dryWet, juce::RangedAudioParameter& outputGain);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Dry/wet, then output gain. */
    SliderParameterComponent& getKnob (size_t index) { return *knobs[index]; }
    juce::Label& getCaption (size_t index) { return captions[index]; }

private:
    lnf::KnobLabelLNF knobLabelLNF;
    lnf::KnobLNF knobLNF;
    std::array<juce::Label, 2> captions;
    std::array<std::unique_ptr<SliderParameterComponent>, 2> knobs;

    PanelHeading heading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamMixComponent)
};

} // namespace brantel
