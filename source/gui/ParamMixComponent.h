/*
 * Declares a panel that leaves its two knobs to a KnobRow and its title to a PanelHeading.
 */
#pragma once

#include "KnobRow.h"
#include "PanelHeading.h"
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
    SliderParameterComponent& getKnob (size_t index) { return knobs.getKnob (index); }
    // The index is not checked: 0 and 1 are the valid ones.
    juce::Label& getCaption (size_t index) { return knobs.getCaption (index); }

private:
    // The row is built with references to both looks, so they must stay declared before it.
    lnf::KnobLabelLNF knobLabelLNF;
    lnf::KnobLNF knobLNF;
    KnobRow knobs;

    PanelHeading heading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamMixComponent)
};

} // namespace brantel
