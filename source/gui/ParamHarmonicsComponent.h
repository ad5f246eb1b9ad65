#pragma once

#include "AutoGainPeakRMSComponent.h"
#include "AutoGainSmoothingComponent.h"
#include "BooleanParameterComponent.h"
#include "HarmonicComponent.h"
#include "PanelHeading.h"

namespace brantel
{
/**
    The bottom-centre panel: the saturators and the automatic-gain switch.

    The harmonics on/off button and the automatic gain's type and smoothing selectors are built
    and kept in step with their parameters but never shown; the editor controller reads their
    states to enable the controls that are.
*/
class ParamHarmonicsComponent : public juce::Component
{
public:
    explicit ParamHarmonicsComponent (PluginState& state);

    void paint (juce::Graphics& g) override;
    void resized() override;

    HarmonicComponent& getHarmonicComponent() noexcept { return harmonics; }
    juce::Label& getAutoGainCaption() noexcept { return autoGainCaption; }
    juce::Button& getAutoGainSwitch() noexcept { return autoGainOnOff.getButton(); }
    juce::Button& getHarmonicsButton() noexcept { return harmonicOnOff.getButton(); }
    AutoGainPeakRMSComponent& getAutoGainTypeSelector() noexcept { return autoGainType; }
    AutoGainSmoothingComponent& getSmoothingSelector() noexcept { return autoGainSmoothing; }

private:
    lnf::KnobLabel2LinesLNF knobLabel2LinesLNF;
    lnf::AutomaticGainBtnLNF automaticGainBtnLNF;
    BooleanParameterComponent<juce::TextButton> harmonicOnOff;
    HarmonicComponent harmonics;
    juce::Label autoGainCaption { {}, "Automatic Gain" };
    AutoGainPeakRMSComponent autoGainType;
    BooleanParameterComponent<juce::TextButton> autoGainOnOff;
    AutoGainSmoothingComponent autoGainSmoothing;

    PanelHeading heading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamHarmonicsComponent)
};

} // namespace brantel
