/*
 * Multiplies a block in place by one gain for all channels: prepare() sizes the gain buffer and
 * must run first, then process() either applies the held value or lays out a glide's gains.
 */
#include "RampedGain.h"

#include <cassert>

namespace brantel
{
void RampedGain::prepare (double sampleRate, int maximumBlockSize, double rampSeconds)
{
    gains.assign (static_cast<size_t> (std::max (maximumBlockSize, 1)), 0.0f);
    ramp.reset (sampleRate, rampSeconds);
}

void RampedGain::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto numChannels = block.getNumChannels();
    assert (numSamples <= static_cast<int> (gains.size()));

    if (! ramp.isSmoothing())
    {
        const auto gain = ramp.getCurrentValue();
        if (gain != 1.0f)
            for (size_t ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), gain, numSamples);
        return;
    }

    // Filled once, before the channel loop: fill() moves the ramp on, so a call per channel would
    // rush the glide and give each channel different gains.
    ramp.fill (gains.data(), numSamples);
    for (size_t ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), gains.data(), numSamples);
}

} // namespace brantel
