/*
 * Paints three kinds of label text straight into the label's bounds, with colours and fonts taken
 * from the shared look rather than from the label itself.
 */
#include "LabelLNFs.h"

#include "Drawing.h"

namespace brantel::lnf
{
using namespace drawing;

void KnobLabelLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (colours::labelText);
    g.setFont (fonts->medium);
    g.drawFittedText (label.getText().toUpperCase(), label.getLocalBounds(), juce::Justification::centred, 1);
}

void KnobLabel2LinesLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (enabledOrDimmed (colours::labelText, label));
    g.setFont (fonts->medium);
    // Each space becomes a line break, so "Automatic Gain" is drawn as "AUTOMATIC\nGAIN"; the
    // limit of 2 lines suits captions of two words.
    g.drawFittedText (label.getText().toUpperCase().replaceCharacter (' ', '\n'), label.getLocalBounds(),
                      juce::Justification::centred, 2);
}

void VersionLabelLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Alpha 0xcc is 204 of 255, so the text is 80% opaque.
    g.setColour (colours::labelText.withAlpha ((juce::uint8) 0xcc));
    g.setFont (fonts->mono);
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centredLeft, 1);
}

} // namespace brantel::lnf
