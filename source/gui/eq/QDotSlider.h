#pragma once

#include "DotSlider.h"
#include "foundation/widgets/SpectrumPlotBase.h"

namespace brantel::eq
{
/** Q from 0.5 to 20, with 1/sqrt(2) at mid-travel. */
juce::NormalisableRange<float> makeQRange();
inline const juce::NormalisableRange<float> qRange = makeQRange();

/**
    The band's Q as a dot on the band's (frequency, gain) point. A vertical drag maps the
    mouse through qRange; with Alt held the Q follows mouse movement instead of its position.
*/
class QDotSlider : public DotSlider
{
public:
    QDotSlider (foundation::FloatParameter& qParameter,
                const foundation::SpectrumPlotBase& plot,
                std::function<juce::Point<float>()> getBandPoint,
                const foundation::HostContextProvider* hostContextProvider = nullptr);

    juce::Rectangle<float> getThumbBounds() const override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

private:
    const foundation::SpectrumPlotBase& plot;
    const std::function<juce::Point<float>()> getBandPoint;
};

} // namespace brantel::eq
