#pragma once

#include <juce_dsp/juce_dsp.h>

namespace brantel::foundation
{
/** Whole-sample delay for latency matching; JUCE's line does exactly this without interpolation. */
using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;

} // namespace brantel::foundation
