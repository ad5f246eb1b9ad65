/*
 * Binds three radio buttons to a choice parameter, button i standing for choice i. Clicks write
 * the lit button's index, and parameter changes light the button for the new index.
 */
#include "AutoGainSmoothingComponent.h"

namespace brantel
{
AutoGainSmoothingComponent::AutoGainSmoothingComponent (foundation::ChoiceParameter& smoothingParam,
                                                        foundation::ParameterListeners& listeners)
    : smoothing (smoothingParam)
{
    addAndMakeVisible (caption);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = buttons[i];
        button.setButtonText (smoothing.choices[static_cast<int> (i)]);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (radioGroup);
        button.onClick = [this] { updateSmoothingParam(); };
        addAndMakeVisible (button);
    }

    connections += listeners.addParameterListener (smoothing, foundation::ParameterListenerThread::MessageThread, [this] { smoothingChanged(); });
    smoothingChanged();
}

void AutoGainSmoothingComponent::smoothingChanged()
{
    const auto index = smoothing.getIndex();
    // An index outside 0 to 2 leaves the buttons as they are. The notification runs onClick too:
    // first for the old button, with none lit, then for the new one, whose index already matches,
    // so neither call writes back.
    if (juce::isPositiveAndBelow (index, static_cast<int> (buttons.size())))
        buttons[static_cast<size_t> (index)].setToggleState (true, juce::sendNotification);
}

void AutoGainSmoothingComponent::updateSmoothingParam()
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (! buttons[i].getToggleState())
            continue;

        if (static_cast<int> (i) != smoothing.getIndex())
            smoothing.setIndexNotifyingHost (static_cast<int> (i));
        return;
    }
}

void AutoGainSmoothingComponent::resized()
{
    // At a height of 100 the caption and first button get 40 each, the second 20 and the third
    // nothing.
    auto area = getLocalBounds();
    caption.setBounds (area.removeFromTop (rowHeight));
    for (auto& button : buttons)
        button.setBounds (area.removeFromTop (rowHeight));
}

} // namespace brantel
