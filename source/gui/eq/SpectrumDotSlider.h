#pragma once

#include "DotSlider.h"
#include "foundation/widgets/SpectrumPlotBase.h"

namespace brantel
{
/**
    A dot placed on a spectrum plot's frequency axis (horizontal: its value is a frequency) or
    level axis (vertical: its value is a level in dB). A drag maps the mouse through the plot's
    own axes, so the dot follows the mouse on the logarithmic frequency axis or the linear
    decibel axis; the parameter's range still limits the value.
*/
class SpectrumDotSlider : public DotSlider
{
public:
    /** Values of 2 or more leave the slider style as it is. */
    enum Orientation
    {
        horizontal = 0,
        vertical = 1,
    };

    SpectrumDotSlider (foundation::FloatParameter& parameter,
                       const foundation::SpectrumPlotBase& plot,
                       Orientation orientation,
                       const foundation::HostContextProvider* hostContextProvider = nullptr);

    /** Override the position the dot's own value gives; a vertical dot needs getXCoordinate. */
    std::function<float()> getXCoordinate;
    std::function<float()> getYCoordinate;

    juce::Rectangle<float> getThumbBounds() const override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    Orientation getOrientation() const noexcept { return orientation; }

private:
    const foundation::SpectrumPlotBase& plot;
    const Orientation orientation;
};

} // namespace brantel
