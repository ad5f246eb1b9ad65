/*
 * Keeps three radio buttons and the band's type parameter in step in both directions. A click runs
 * updateFilterTypeParam, which writes the lit button's index; a change of the parameter runs
 * filterTypeChanged, which lights the matching button. That lighting also fires the click
 * callback, and the loop ends there because the index already matches.
 */
#include "ParamFocusComponent.h"

#include "PanelWidths.h"
#include "lnf/PathData.h"

namespace brantel
{
namespace
{
    const std::array<const char*, 3> filterButtonIDs { "top", "middle", "bottom" };
} // namespace

ParamFocusComponent::ParamFocusComponent (foundation::equaliser::EQBandParams& band, foundation::ParameterListeners& listeners)
    : type (*band.type),
      knobs (knobLabelLNF, { { *band.freq, knobLNF }, { *band.q, knobLNF }, { *band.gain, knobLNF } })
{
    for (size_t i = 0; i < filterButtons.size(); ++i)
    {
        auto& button = filterButtons[i];
        // Button i stands for choice i; both directions of the update rely on this numbering.
        button.setButtonText (type.choices[static_cast<int> (i)]);
        button.setComponentID (filterButtonIDs[i]);
        button.setClickingTogglesState (true);
        // In a radio group a click on the lit button leaves it lit, so the user cannot switch all
        // three off.
        button.setRadioGroupId (filterTypeRadioGroup);
        button.setLookAndFeel (&filterTypeBtnsLNF);
        button.onClick = [this] { updateFilterTypeParam(); };
        addAndMakeVisible (button);
    }

    knobs.addTo (*this);

    connections += listeners.addParameterListener (type, foundation::ParameterListenerThread::MessageThread, [this] { filterTypeChanged(); });
    filterTypeChanged();

    heading.title = PanelHeading::pathFromData (paths::focusPathData, paths::focusPathDataSize);
}

void ParamFocusComponent::filterTypeChanged()
{
    // The radio group darkens the other buttons; their click callbacks then find nothing to write.
    const auto index = type.getIndex();
    // An index without a button leaves the buttons as they are.
    if (juce::isPositiveAndBelow (index, static_cast<int> (filterButtons.size())))
        filterButtons[static_cast<size_t> (index)].setToggleState (true, juce::sendNotification);
}

void ParamFocusComponent::updateFilterTypeParam()
{
    for (size_t i = 0; i < filterButtons.size(); ++i)
    {
        if (! filterButtons[i].getToggleState())
            continue;

        // Skips the write when the button was lit by the parameter itself, so the host is not told
        // of a change that it or the parameter has already made.
        if (static_cast<int> (i) != type.getIndex())
            type.setIndexNotifyingHost (static_cast<int> (i));
        return;
    }
}

void ParamFocusComponent::paint (juce::Graphics& g)
{
    heading.paint (g);
}

void ParamFocusComponent::resized()
{
    // The buttons stack without gaps, with tops at 70, 98 and 126, and end at 154.
    for (size_t i = 0; i < filterButtons.size(); ++i)
        filterButtons[i].setBounds (0, 70 + 28 * static_cast<int> (i), 30, 28);

    // The type buttons take the first 60 pixels; the heading spans the whole panel.
    knobs.layOut (60);
    heading.place (panelWidths::focus / 2, 52);
}

} // namespace brantel
