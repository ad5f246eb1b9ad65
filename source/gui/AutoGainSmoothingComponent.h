#pragma once

#include "foundation/ParameterListeners.h"

namespace brantel
{
/**
    The automatic gain's "Fast" / "Medium" / "Low" smoothing selector, bound to
    auto_gain_smoothing. The editor does not show it: there the smoothing is left to the host
    and to presets.
*/
class AutoGainSmoothingComponent : public juce::Component
{
public:
    static constexpr int radioGroup = 2001;
    static constexpr int rowHeight = 40;

    AutoGainSmoothingComponent (foundation::ChoiceParameter& smoothing, foundation::ParameterListeners& listeners);

    void resized() override;

    /** Writes the first lit button's index; with none lit nothing changes. */
    void updateSmoothingParam();

    juce::ToggleButton& getButton (size_t index) { return buttons[index]; }

private:
    void smoothingChanged();

    foundation::ChoiceParameter& smoothing;
    juce::Label caption { {}, "Smoothing" };
    std::array<juce::ToggleButton, 3> buttons;
    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoGainSmoothingComponent)
};

} // namespace brantel
