#include "EQBandSliderGroup.h"

namespace brantel::eq
{
juce::Rectangle<float> EQBandSliderGroup::getRingBounds() const
{
    auto* dot = getSliders().front();
    const auto thumb = dot->getThumbBounds();
    const auto diameter = DotSlider::getDotDiameter (thumb.getWidth()) + 6.0f;
    // The dots share the group's coordinates (resized gives them its bounds).
    return juce::Rectangle<float> (diameter, diameter).withCentre (thumb.getCentre());
}

void EQBandSliderGroup::paint (juce::Graphics& g)
{
    // A change made elsewhere while the band is off sets the flag, but the ring marks a dot.
    if (! highlighted || getSliders().empty() || ! getSliders().front()->isVisible())
        return;

    g.setColour (getSliders().front()->findColour (juce::Slider::thumbColourId));
    g.drawEllipse (getRingBounds(), 1.0f);
}

} // namespace brantel::eq
