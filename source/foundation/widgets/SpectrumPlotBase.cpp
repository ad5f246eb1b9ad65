/*
 * Converts between hertz or decibels and positions in the component, using its current width and
 * height, so computed coordinates must be worked out again after a resize.
 */
#include "SpectrumPlotBase.h"

#include <cmath>

namespace brantel::foundation
{
SpectrumPlotBase::SpectrumPlotBase (SpectrumPlotParams plotParams)
    : params (plotParams),
      frequencyLogRatio (std::log (plotParams.maxFrequencyHz / plotParams.minFrequencyHz)),
      rangeDB (plotParams.maxMagnitudeDB - plotParams.minMagnitudeDB)
{
    jassert (params.minFrequencyHz > 0.0f && params.maxFrequencyHz > params.minFrequencyHz);
    jassert (rangeDB > 0.0f);
}

float SpectrumPlotBase::getXCoordinateForFrequency (float freqHz) const noexcept
{
    // With the default axis, 200 Hz lands at ln 10 / ln 1000, a third of the width; frequencies
    // below the minimum come out negative.
    return (float) getWidth() * std::log (freqHz / params.minFrequencyHz) / frequencyLogRatio;
}

float SpectrumPlotBase::getFrequencyForProportion (float proportion) const noexcept
{
    return params.minFrequencyHz * std::exp (proportion * frequencyLogRatio);
}

float SpectrumPlotBase::getYCoordinateForDecibels (float levelDB) const noexcept
{
    return (params.maxMagnitudeDB - levelDB) * (float) getHeight() / rangeDB;
}

float SpectrumPlotBase::getDecibelsForProportion (float proportion) const noexcept
{
    // Default range: 0.75 gives -30 + 0.75 * 60 = 15 dB.
    return params.minMagnitudeDB + juce::jlimit (0.0f, 1.0f, proportion) * rangeDB;
}

} // namespace brantel::foundation
