#pragma once

#include "KnobRow.h"
#include "PanelHeading.h"
#include "foundation/state/ParameterListeners.h"
#include "foundation/state/StandardEQParameters.h"
#include "lnf/LookAndFeels.h"

namespace brantel
{
/** The bottom-left panel: the focus band's type buttons and its frequency, Q and gain knobs. */
class ParamFocusComponent : public juce::Component
{
public:
    static constexpr int filterTypeRadioGroup = 2004;

    ParamFocusComponent (foundation::equaliser::EQBandParams& band, foundation::ParameterListeners& listeners);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Writes the lit type button into the band type; with none lit nothing changes. */
    void updateFilterTypeParam();

    juce::ToggleButton& getFilterButton (size_t index) { return filterButtons[index]; }
    juce::Label& getCaption (size_t index) { return knobs.getCaption (index); }
    /** Frequency, Q and gain, in that order. */
    SliderParameterComponent& getKnob (size_t index) { return knobs.getKnob (index); }

private:
    void filterTypeChanged();

    foundation::ChoiceParameter& type;
    lnf::KnobLabelLNF knobLabelLNF;
    lnf::KnobLNF knobLNF;
    lnf::FilterTypeBtnsLNF filterTypeBtnsLNF;
    std::array<juce::ToggleButton, 3> filterButtons;
    KnobRow knobs;

    PanelHeading heading;
    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamFocusComponent)
};

} // namespace brantel
