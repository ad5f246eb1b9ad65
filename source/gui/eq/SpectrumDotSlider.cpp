/*
 * Maps a parameter onto a spectrum plot's axes, frequency for a horizontal slider and decibels for
 * a vertical one. The two proportion methods turn mouse travel into values and back using the
 * plot's own scales, while getThumbBounds places the dot from the value and the optional
 * coordinate callbacks.
 */
#include "SpectrumDotSlider.h"

namespace brantel
{
SpectrumDotSlider::SpectrumDotSlider (foundation::FloatParameter& param,
                                      const foundation::SpectrumPlotBase& plotToUse,
                                      Orientation dotOrientation,
                                      const foundation::HostContextProvider* provider)
    : DotSlider (param, provider),
      plot (plotToUse),
      orientation (dotOrientation)
{
    // The proportion methods branch on this style, not on orientation; with any other orientation
    // the inherited style stays.
    if (orientation == horizontal)
        setSliderStyle (juce::Slider::LinearHorizontal);
    else if (orientation == vertical)
        setSliderStyle (juce::Slider::LinearVertical);
}

juce::Rectangle<float> SpectrumDotSlider::getThumbBounds() const
{
    const auto side = std::floor (0.025f * (float) plot.getWidth());
    const auto value = static_cast<float> (getValue());

    juce::Point<float> centre;
    if (orientation == vertical)
    {
        // A vertical dot's value gives only its y, so x must come from the callback; without one,
        // release builds use the left edge.
        jassert (getXCoordinate != nullptr);
        centre = { getXCoordinate != nullptr ? getXCoordinate() : 0.0f, plot.getYCoordinateForDecibels (value) };
    }
    else
    {
        // A callback takes precedence over the value's own x; without a y callback the dot sits on
        // the 0 dB line.
        centre = { getXCoordinate != nullptr ? getXCoordinate() : plot.getXCoordinateForFrequency (value),
                   getYCoordinate != nullptr ? getYCoordinate() : plot.getYCoordinateForDecibels (0.0f) };
    }

    return juce::Rectangle<float> (side, side).withCentre (centre);
}

double SpectrumDotSlider::proportionOfLengthToValue (double proportion)
{
    const auto p = static_cast<float> (proportion);
    if (getSliderStyle() == juce::Slider::LinearHorizontal)
        return plot.getFrequencyForProportion (p);
    if (getSliderStyle() == juce::Slider::LinearVertical)
        return plot.getDecibelsForProportion (p);
    return juce::Slider::proportionOfLengthToValue (proportion);
}

double SpectrumDotSlider::valueToProportionOfLength (double value)
{
    const auto v = static_cast<float> (value);
    // The minimum width of 1 avoids dividing by zero before the plot has a size.
    if (getSliderStyle() == juce::Slider::LinearHorizontal)
        return plot.getXCoordinateForFrequency (v) / (float) juce::jmax (1, plot.getWidth());
    // The inverse of proportionOfLengthToValue: measured from the bottom, as the slider's
    // vertical proportions are.
    if (getSliderStyle() == juce::Slider::LinearVertical)
        return (v - plot.params.minMagnitudeDB) / plot.rangeDB;
    return juce::Slider::valueToProportionOfLength (value);
}

} // namespace brantel
