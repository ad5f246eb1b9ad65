#pragma once

#include "KnobRow.h"
#include "RadioButton.h"
#include "dsp/SaturatorKind.h"
#include "foundation/state/ParameterListeners.h"
#include "lnf/LookAndFeels.h"

namespace brantel
{
/**
    The three saturator knobs, each with a selector in the left end of its value strip. A lit
    selector picks its saturator and switches saturation on; the lit one clicked again
    switches saturation off. Only the saturation type decides which selector is lit.
*/
class HarmonicComponent : public juce::Component
{
public:
    /** Where a knob sits, from left to right. */
    enum KnobPosition : size_t
    {
        left,
        centre,
        right,
    };

    /** The curve the knob at each position drives and its selector picks: Crunch on the left,
        Warmth in the centre, Grit on the right. */
    static constexpr std::array<SaturatorKind, 3> kindOfKnob { SaturatorKind::crunch, SaturatorKind::warmth, SaturatorKind::grit };

    /** What the panel shows and writes: a knob per saturator, the choice among them and the switch. */
    struct Parameters
    {
        juce::RangedAudioParameter& crunch;
        juce::RangedAudioParameter& warmth;
        juce::RangedAudioParameter& grit;
        foundation::ChoiceParameter& saturationType;
        foundation::BoolParameter& harmonicOnOff;
    };

    HarmonicComponent (const Parameters& params, foundation::ParameterListeners& listeners);

    void resized() override;

    /** Writes a clicked selector's state into harmonic_onOff and saturation_type. */
    void updateTypeParam (juce::Button& clicked);

    RadioButton& getSelector (KnobPosition p) { return selectors[p]; }
    SliderParameterComponent& getKnob (KnobPosition p) { return knobs.getKnob (p); }
    juce::Label& getCaption (KnobPosition p) { return knobs.getCaption (p); }

private:
    void saturationTypeChanged();

    foundation::ChoiceParameter& saturationType;
    foundation::BoolParameter& harmonicOnOff;
    lnf::KnobLabelLNF knobLabelLNF;
    lnf::KnobGradCrunchLNF crunchLNF;
    lnf::KnobGradWarmthLNF warmthLNF;
    lnf::KnobGradGritLNF gritLNF;
    lnf::PowerBtnsLNF powerBtnsLNF;

    KnobRow knobs;
    std::array<RadioButton, 3> selectors;

    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicComponent)
};

} // namespace brantel
