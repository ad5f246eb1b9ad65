#pragma once

#include "processor/PluginProcessor.h"

namespace brantel
{
/**
    The automatic gain's "Sustain" / "Transient" selector. The editor keeps it off screen: it
    mirrors auto_gain_type so the editor controller can read and enable it.
*/
class AutoGainPeakRMSComponent : public juce::Component
{
public:
    static constexpr int radioGroup = 2002;

    explicit AutoGainPeakRMSComponent (PluginState& state);

    void resized() override;

    /** "Transient" when only it is lit, otherwise "Sustain". */
    void updateAutoGainTypeParam();

    juce::TextButton& getSustainButton() noexcept { return sustainButton; }
    juce::TextButton& getTransientButton() noexcept { return transientButton; }

private:
    void autoGainTypeChanged();

    PluginState& state;
    juce::TextButton sustainButton, transientButton;
    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGainPeakRMSComponent)
};

} // namespace brantel
