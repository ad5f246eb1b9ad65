/*
 * Declares a panel that owns the saturator component, the switch and its caption as plain members.
 * The getters hand out references to them, which are valid only while the panel lives.
 */
#pragma once

#include "BooleanParameterComponent.h"
#include "HarmonicComponent.h"
#include "PanelHeading.h"

namespace brantel
{
/** The bottom-centre panel: the saturators and the automatic-gain switch. */
class ParamHarmonicsComponent : public juce::Component
{
public:
    ParamHarmonicsComponent (const HarmonicComponent::Parameters& saturators,
                             juce::RangedAudioParameter& autoGainOnOff,
                             foundation::ParameterListeners& listeners);

    void paint (juce::Graphics& g) override;
    void resized() override;

    HarmonicComponent& getHarmonicComponent() noexcept { return harmonics; }
    juce::Label& getAutoGainCaption() noexcept { return autoGainCaption; }
    juce::Button& getAutoGainSwitch() noexcept { return autoGainOnOff.getButton(); }

private:
    // The looks come before the components that use them, so they are destroyed after them; keep
    // this order.
    lnf::KnobLabel2LinesLNF knobLabel2LinesLNF;
    lnf::AutomaticGainBtnLNF automaticGainBtnLNF;
    HarmonicComponent harmonics;
    juce::Label autoGainCaption { {}, "Automatic Gain" };
    BooleanParameterComponent<juce::TextButton> autoGainOnOff;

    // The constructor sets its title once; resized() sets its lines and title box again at each
    // new size.
    PanelHeading heading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamHarmonicsComponent)
};

} // namespace brantel
