/*
 * Makes the regular typeface the base look's default and its answer to font lookups, and paints
 * the version text.
 */
#include "LookAndFeels.h"

namespace brantel::lnf
{
GlobalLNF::GlobalLNF()
{
    setDefaultSansSerifTypeface (fonts->regular.getTypefacePtr());
}

juce::Typeface::Ptr GlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    // The requested name and style play no part in the choice.
    juce::ignoreUnused (font);
    return fonts->regular.getTypefacePtr();
}

void VersionLabelLNF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (colours::labelText.withAlpha (static_cast<juce::uint8> (0xcc)));
    g.setFont (fonts->mono);
    g.drawText (label.getText(), label.getLocalBounds(), juce::Justification::centredLeft, false);
}

} // namespace brantel::lnf
