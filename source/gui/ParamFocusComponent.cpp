#include "ParamFocusComponent.h"

#include "lnf/PathData.h"

namespace brantel
{
namespace
{
    const std::array<const char*, 3> filterButtonIDs { "top", "middle", "bottom" };
} // namespace

ParamFocusComponent::ParamFocusComponent (foundation::eq::EQBandParams& band, foundation::ParameterListeners& listeners)
    : type (*band.type)
{
    for (size_t i = 0; i < filterButtons.size(); ++i)
    {
        auto& button = filterButtons[i];
        button.setButtonText (type.choices[static_cast<int> (i)]);
        button.setComponentID (filterButtonIDs[i]);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (filterTypeRadioGroup);
        button.setLookAndFeel (&filterTypeBtnsLNF);
        button.onClick = [this] { updateFilterTypeParam(); };
        addAndMakeVisible (button);
    }

    const std::array<juce::RangedAudioParameter*, 3> knobParams { band.freq, band.q, band.gain };
    for (size_t i = 0; i < knobParams.size(); ++i)
    {
        captions[i].setText (knobParams[i]->getName (100), juce::dontSendNotification);
        captions[i].setLookAndFeel (&knobLabelLNF);
        addAndMakeVisible (captions[i]);

        knobs[i] = std::make_unique<SliderParameterComponent> (*knobParams[i]);
        knobs[i]->setLookAndFeel (&knobLNF);
        addAndMakeVisible (*knobs[i]);
    }

    connections += listeners.addParameterListener (type, foundation::ParameterListenerThread::MessageThread, [this] { filterTypeChanged(); });
    filterTypeChanged();

    heading.leftLine = { 0, 29, 145, 1 };
    heading.rightLine = { 227, 29, 145, 1 };
    heading.titleBox = PanelHeading::boxAround ({ 186.0f, 29.0f }, 52.0f, 10.0f);
    heading.title = PanelHeading::pathFromData (paths::focusPathData, paths::focusPathDataSize);
}

void ParamFocusComponent::filterTypeChanged()
{
    // The radio group darkens the other buttons; their click callbacks then find nothing to write.
    const auto index = type.getIndex();
    if (juce::isPositiveAndBelow (index, static_cast<int> (filterButtons.size())))
        filterButtons[static_cast<size_t> (index)].setToggleState (true, juce::sendNotification);
}

void ParamFocusComponent::updateFilterTypeParam()
{
    for (size_t i = 0; i < filterButtons.size(); ++i)
    {
        if (! filterButtons[i].getToggleState())
            continue;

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
    for (size_t i = 0; i < filterButtons.size(); ++i)
        filterButtons[i].setBounds (0, 70 + 28 * static_cast<int> (i), 30, 28);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto x = 60 + 114 * static_cast<int> (i);
        captions[i].setBounds (x, 61, 84, 13);
        knobs[i]->setBounds (x, 68, 84, 100);
    }
}

} // namespace brantel
