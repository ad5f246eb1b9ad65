#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel::foundation
{
/** The axes of a spectrum plot: frequencies on a logarithmic axis, levels on a linear one. */
struct SpectrumPlotParams
{
    float minFrequencyHz = 20.0f;
    float maxFrequencyHz = 20000.0f;
    float minMagnitudeDB = -30.0f;
    float maxMagnitudeDB = 30.0f;
};

/**
    A component that maps frequencies and levels onto its own width and height. Everything
    drawn on or placed over a spectrum plot (curves, spectra, dots) goes through these
    mappings, so all of them agree to the pixel.
*/
class SpectrumPlotBase : public juce::Component
{
public:
    explicit SpectrumPlotBase (SpectrumPlotParams plotParams);

    /** x (f) = W ln (f / fmin) / ln (fmax / fmin). */
    float getXCoordinateForFrequency (float freqHz) const noexcept;

    /** f (p) = fmin e^(p ln (fmax / fmin)) for a proportion p of the width. */
    float getFrequencyForProportion (float proportion) const noexcept;

    /** y (v) = (dBmax - v) H / (dBmax - dBmin). */
    float getYCoordinateForDecibels (float levelDB) const noexcept;

    /** v (p) = dBmin + p (dBmax - dBmin) for a proportion p of the height measured from the bottom, limited to 0 ... 1. */
    float getDecibelsForProportion (float proportion) const noexcept;

    const SpectrumPlotParams params;
    /** ln (fmax / fmin). */
    const float frequencyLogRatio;
    /** dBmax - dBmin. */
    const float rangeDB;
};

} // namespace brantel::foundation
