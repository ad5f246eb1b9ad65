/*
 * Keeps three selector buttons in step with the saturation type and its on/off parameter. A click
 * goes through updateTypeParam into the parameters; a change of the type, whatever caused it,
 * comes back through the listener and relights the selectors. Relighting sends no notification, so
 * it cannot start another write.
 */
#include "HarmonicComponent.h"

namespace brantel
{
HarmonicComponent::HarmonicComponent (const Parameters& params, foundation::ParameterListeners& listeners)
    : saturationType (params.saturationType),
      harmonicOnOff (params.harmonicOnOff),
      knobs (knobLabelLNF, { { params.crunch, crunchLNF }, { params.warmth, warmthLNF }, { params.grit, gritLNF } })
{
    knobs.addTo (*this);

    for (size_t i = 0; i < selectors.size(); ++i)
    {
        // Sits in the first 21 pixels of the knob's value strip, which the knob look leaves free.
        auto& selector = selectors[i];
        selector.setClickingTogglesState (true);
        selector.setLookAndFeel (&powerBtnsLNF);
        selector.onClick = [this, &selector] { updateTypeParam (selector); };
        knobs.getKnob (i).addAndMakeVisible (selector);
        selector.setBounds (0, 79, 21, 21);
    }

    connections += listeners.addParameterListener (saturationType,
                                                   foundation::ParameterListenerThread::MessageThread,
                                                   [this] { saturationTypeChanged(); });
    // Lights the selector for the value the type already has, without waiting for a change.
    saturationTypeChanged();
}

void HarmonicComponent::saturationTypeChanged()
{
    // All go dark first, so a type that belongs to no knob leaves none lit.
    for (auto& selector : selectors)
        selector.setToggleState (false, juce::dontSendNotification);

    const auto kind = saturatorKindFromChoice (saturationType.getIndex());
    for (size_t i = 0; i < selectors.size(); ++i)
        if (kindOfKnob[i] == kind)
            selectors[i].setToggleState (true, juce::dontSendNotification);
}

void HarmonicComponent::updateTypeParam (juce::Button& clicked)
{
    // The button toggles before onClick runs, so this is already the new state: false when the lit
    // selector was clicked.
    const auto on = clicked.getToggleState();

    if (on != (static_cast<juce::RangedAudioParameter&> (harmonicOnOff).getValue() >= 0.5f))
        harmonicOnOff.setStateNotifyingHost (on);

    // Stays none when the selector was switched off, so the type is cleared along with the switch.
    auto kind = SaturatorKind::none;
    if (on)
    {
        const auto it = std::find_if (selectors.begin(), selectors.end(), [&clicked] (const RadioButton& s) { return &s == &clicked; });
        if (it == selectors.end())
            return;
        kind = kindOfKnob[static_cast<size_t> (std::distance (selectors.begin(), it))];
    }

    // With Crunch lit, a click on Grit finds the switch already on and writes only the type; the
    // listener then darkens Crunch.
    if (toChoiceIndex (kind) != saturationType.getIndex())
        saturationType.setIndexNotifyingHost (toChoiceIndex (kind));
}

void HarmonicComponent::resized()
{
    knobs.layOut (0);
}

} // namespace brantel
