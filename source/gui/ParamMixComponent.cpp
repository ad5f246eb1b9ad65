/*
 * Builds a row of two knobs and a heading, and places both again on every resize.
 */
#include "ParamMixComponent.h"

#include "PanelWidths.h"
#include "lnf/PathData.h"

namespace brantel
{
ParamMixComponent::ParamMixComponent (juce::RangedAudioParameter& dryWet, juce::RangedAudioParameter& outputGain)
    : knobs (knobLabelLNF, { { dryWet, knobLNF }, { outputGain, knobLNF } })
{
    knobs.addTo (*this);
    heading.title = PanelHeading::pathFromData (paths::mixPathData, paths::mixPathDataSize);
}

void ParamMixComponent::paint (juce::Graphics& g)
{
    heading.paint (g);
}

void ParamMixComponent::resized()
{
    // The knobs cover 0 to 84 and 114 to 198, which is exactly the mix panel's width.
    knobs.layOut (0);
    // Centred over the two knobs, which span the panel.
    heading.place (panelWidths::mix / 2, 28);
}

} // namespace brantel
