#include "PanelHeading.h"

#include "lnf/Colours.h"

namespace brantel
{
juce::Path PanelHeading::pathFromData (const void* data, size_t size)
{
    juce::Path path;
    path.loadPathFromData (data, size);
    return path;
}

juce::Rectangle<float> PanelHeading::boxAround (juce::Point<float> centre, float width, float height)
{
    return juce::Rectangle<float> (width, height).withCentre (centre);
}

void PanelHeading::paint (juce::Graphics& g) const
{
    g.setColour (colours::knobValueBox);
    g.fillRect (leftLine);
    g.fillRect (rightLine);

    if (title.isEmpty())
        return;

    g.setColour (colours::labelText);
    g.fillPath (title, title.getTransformToScaleToFit (titleBox, true));
}

} // namespace brantel
