/*
 * Binds a pair of joined radio buttons to a two-way choice parameter. A click goes through
 * updateAutoGainTypeParam() to the parameter; a change of the parameter comes back on the message
 * thread and lights the matching button.
 */
#include "AutoGainPeakRMSComponent.h"

namespace brantel
{
AutoGainPeakRMSComponent::AutoGainPeakRMSComponent (foundation::ChoiceParameter& typeParam, foundation::ParameterListeners& listeners)
    : autoGainType (typeParam)
{
    const auto& choices = autoGainType.choices;
    sustainButton.setButtonText (choices[0]);
    transientButton.setButtonText (choices[1]);
    sustainButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    transientButton.setConnectedEdges (juce::Button::ConnectedOnTop);

    for (auto* button : { &sustainButton, &transientButton })
    {
        button->setClickingTogglesState (true);
        // A radio group works among children of one parent, so lighting either button turns the
        // other off.
        button->setRadioGroupId (radioGroup);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::green);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::darkgrey);
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white.darker (0.4f));
        button->onClick = [this] { updateAutoGainTypeParam(); };
        addAndMakeVisible (button);
    }

    connections += listeners.addParameterListener (autoGainType, foundation::ParameterListenerThread::MessageThread, [this] { autoGainTypeChanged(); });
    // Applies the current value, so a button is lit before any change arrives.
    autoGainTypeChanged();
}

void AutoGainPeakRMSComponent::autoGainTypeChanged()
{
    // Index 1 lights the second button; any other value falls back to the first.
    const auto index = autoGainType.getIndex();
    (index == 1 ? transientButton : sustainButton).setToggleState (true, juce::sendNotification);
}

void AutoGainPeakRMSComponent::updateAutoGainTypeParam()
{
    const auto index = (! sustainButton.getToggleState() && transientButton.getToggleState()) ? 1 : 0;
    // Clicking the button already lit gives the same index and so sends the host nothing.
    if (index != autoGainType.getIndex())
        autoGainType.setIndexNotifyingHost (index);
}

void AutoGainPeakRMSComponent::resized()
{
    // At a height of 51 the top margin is 10 and the buttons get 20 and 21, the second taking the
    // odd pixel. Below 10 both heights are 0, not negative.
    const auto top = juce::jmin (getHeight(), 10);
    const auto height = juce::jmax (0, getHeight() - top);
    const auto width = juce::jmax (0, getWidth() - 30);
    sustainButton.setBounds (15, top, width, height / 2);
    transientButton.setBounds (15, top + height / 2, width, height - height / 2);
}

} // namespace brantel
