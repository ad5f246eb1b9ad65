/*
 * Lays out a message, a hint and, for a plug-in that failed while running, a row of two buttons;
 * after construction that case lives on as the reload button's visibility, which the layout reads.
 */
#include "UnavailablePluginNotice.h"

namespace brantel
{
UnavailablePluginNotice::UnavailablePluginNotice (const juce::String& text, bool failedWhileRunning)
{
    message.setText (text, juce::dontSendNotification);
    message.setFont (juce::Font (17.0f, juce::Font::bold));
    message.setJustificationType (juce::Justification::centred);
    message.setMinimumHorizontalScale (0.7f);
    message.setColour (juce::Label::textColourId, juce::Colours::white);

    hint.setText (failedWhileRunning ? "Its last settings are kept. Reload starts it again with them; Remove takes it out."
                                     : "Its settings are kept. Scan for it with OPTIONS in the plug-in browser, or choose another plug-in there.",
                  juce::dontSendNotification);
    hint.setFont (juce::Font (14.0f));
    hint.setJustificationType (juce::Justification::centred);
    hint.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.7f));

    addAndMakeVisible (message);
    addAndMakeVisible (hint);
    addChildComponent (reloadButton);
    addChildComponent (removeButton);
    reloadButton.setVisible (failedWhileRunning);
    removeButton.setVisible (failedWhileRunning);
    // Comes after the visibility is set, because a change of size calls resized() at once and that
    // places the buttons only if they are visible.
    setSize (width, failedWhileRunning ? failedHeight : height);
}

void UnavailablePluginNotice::resized()
{
    auto area = getLocalBounds().reduced (16, 12);
    message.setBounds (area.removeFromTop (34));
    if (reloadButton.isVisible())
    {
        // The strip is 232 wide, so taking 110 from each end leaves a gap of 12 between the
        // buttons.
        auto buttons = area.removeFromBottom (28).withSizeKeepingCentre (2 * 110 + 12, 28);
        reloadButton.setBounds (buttons.removeFromLeft (110));
        removeButton.setBounds (buttons.removeFromRight (110));
        area.removeFromBottom (8);
    }
    // The hint gets the remaining height: 150 - 24 - 34 - 28 - 8 = 56 with buttons, 110 - 24 - 34
    // = 52 without.
    hint.setBounds (area);
}

} // namespace brantel
