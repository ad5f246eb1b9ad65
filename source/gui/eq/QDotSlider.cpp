/*
 * Places the Q dot on the band's point and converts between slider travel and Q through one skewed
 * range, so dragging and drawing agree.
 */
#include "QDotSlider.h"

namespace brantel::eq
{
juce::NormalisableRange<float> makeQRange()
{
    juce::NormalisableRange<float> range { 0.5f, 20.0f };
    // The skew puts 0.70710677 at proportion 0.5, so half the travel covers 0.5 to about 0.71 and
    // the other half runs on to 20.
    range.setSkewForCentre (0.70710677f);
    return range;
}

QDotSlider::QDotSlider (foundation::FloatParameter& qParameter,
                        const foundation::SpectrumPlotBase& plotToUse,
                        std::function<juce::Point<float>()> bandPoint,
                        const foundation::HostContextProvider* provider)
    : DotSlider (qParameter, provider),
      plot (plotToUse),
      getBandPoint (std::move (bandPoint))
{
    setSliderStyle (juce::Slider::LinearVertical);
    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::altModifier);
}

juce::Rectangle<float> QDotSlider::getThumbBounds() const
{
    // Whole pixels: a plot 800 wide gives a side of 20, and one under 40 wide gives 0.
    const auto side = std::floor (0.025f * (float) plot.getWidth());
    return juce::Rectangle<float> (side, side).withCentre (getBandPoint());
}

double QDotSlider::proportionOfLengthToValue (double proportion)
{
    return qRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, static_cast<float> (proportion)));
}

double QDotSlider::valueToProportionOfLength (double value)
{
    return qRange.convertTo0to1 (juce::jlimit (qRange.start, qRange.end, static_cast<float> (value)));
}

} // namespace brantel::eq
