#pragma once

#include "LinearRamp.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brantel
{
/**
    A gain that glides linearly to each new target over a fixed time, along the same ramp as
    juce::dsp::Gain, without its call per sample: a held gain is one vector multiply per
    channel (none at unity), and a glide writes its gains in one vectorised pass.

    Starts at a gain of 0, so a first target fades in from silence unless reset() jumps to it.
*/
class RampedGain
{
public:
    /** Allocates; the glide's length in samples is fixed here. Jumps to the target. */
    void prepare (double sampleRate, int maximumBlockSize, double rampSeconds);

    /** Jumps to the target, ending any glide. */
    void reset() noexcept { ramp.setCurrentAndTargetValue (ramp.getTargetValue()); }

    /** Glides to the new gain from wherever the gain is now; a glide in flight restarts. */
    void setGainLinear (float newGain) noexcept { ramp.setTargetValue (newGain); }
    void setGainDecibels (float decibels) noexcept { setGainLinear (juce::Decibels::decibelsToGain (decibels)); }

    /** At most the prepared block size. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

private:
    LinearRamp ramp;
    std::vector<float> gains;
};

} // namespace brantel
