#pragma once

#include "foundation/ParameterListeners.h"

namespace brantel
{
/**
    The automatic gain's "Sustain" / "Transient" selector, bound to auto_gain_type. The editor
    does not show it: there the type is left to the host and to presets.
*/
class AutoGainPeakRMSComponent : public juce::Component
{
public:
    static constexpr int radioGroup = 2002;

    AutoGainPeakRMSComponent (foundation::ChoiceParameter& autoGainType, foundation::ParameterListeners& listeners);

    void resized() override;

    /** "Transient" when only it is lit, otherwise "Sustain". */
    void updateAutoGainTypeParam();

    juce::TextButton& getSustainButton() noexcept { return sustainButton; }
    juce::TextButton& getTransientButton() noexcept { return transientButton; }

private:
    void autoGainTypeChanged();

    foundation::ChoiceParameter& autoGainType;
    juce::TextButton sustainButton, transientButton;
    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGainPeakRMSComponent)
};

} // namespace brantel
