/*
 * Works out and draws a panel's heading. paint only uses the rectangles that place has stored, so
 * place must run first, and again whenever the centre moves.
 */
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

void PanelHeading::place (int centreX, int titleWidth)
{
    // For centreX = 186 and titleWidth = 52 this is 186 - 26 - 15 = 145: the lines cover 0 to 145
    // and 227 to 372.
    const auto lineWidth = centreX - titleWidth / 2 - gap;
    leftLine = { 0, lineY, lineWidth, 1 };
    rightLine = { 2 * centreX - lineWidth, lineY, lineWidth, 1 };
    titleBox = boxAround ({ static_cast<float> (centreX), static_cast<float> (lineY) }, static_cast<float> (titleWidth), static_cast<float> (titleHeight));
}

void PanelHeading::paint (juce::Graphics& g) const
{
    g.setColour (colours::knobValueBox);
    g.fillRect (leftLine);
    g.fillRect (rightLine);

    if (title.isEmpty())
        return;

    g.setColour (colours::labelText);
    // The true keeps the title's proportions, so it may not fill the box.
    g.fillPath (title, title.getTransformToScaleToFit (titleBox, true));
}

} // namespace brantel
