/*
 * Blends a processed block with a delayed copy of its input. Each block takes two calls in order:
 * pushDrySamples before the wet processing, which runs the input through the delay line and notes
 * how many samples it took, then mixWetSamples, which uses up that note and writes the blend over
 * the wet block. prepare comes before both, since it sizes the buffers and picks the kernels.
 */
#include "DryWetMixer.h"

#include <utility>

namespace brantel
{
DryWetMixer::DryWetMixer (int maximumWetLatencySamples)
    : dryDelay (maximumWetLatencySamples)
{
    setWetMixProportion (mix);
    reset();
}

void DryWetMixer::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    dryDelay.prepare (static_cast<int> (spec.numChannels));
    bufferDry.setSize (static_cast<int> (spec.numChannels), static_cast<int> (spec.maximumBlockSize));
    // One gain per sample, shared by the channels; at least one element even for a block size of
    // 0.
    wetGains.assign (juce::jmax (static_cast<size_t> (spec.maximumBlockSize), size_t { 1 }), 0.0f);
    dryGains.assign (wetGains.size(), 0.0f);
    kernels = &simd::activeKernels();
    reset();
}

void DryWetMixer::reset()
{
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);
    dryDelay.reset();
    bufferDry.clear();
    storedDrySamples = 0;
    dryDropped = false;
}

void DryWetMixer::setWetMixProportion (float newWetMixProportion) noexcept
{
    // The two targets add up to 1: 0.25 gives dry 0.75 and wet 0.25, while 1.5 is clamped to 1 and
    // gives dry 0.
    mix = juce::jlimit (0.0f, 1.0f, newWetMixProportion);
    dryVolume.setTargetValue (1.0f - mix);
    wetVolume.setTargetValue (mix);
}

void DryWetMixer::setWetLatency (float wetLatencySamples) noexcept
{
    // The cast drops the fraction: 10.9 becomes 10 whole samples.
    dryDelay.setDelay (static_cast<int> (wetLatencySamples));
}

void DryWetMixer::pushDrySamples (juce::dsp::AudioBlock<const float> drySamples) noexcept
{
    const auto numChannels = juce::jmin (drySamples.getNumChannels(), static_cast<size_t> (bufferDry.getNumChannels()));
    storedDrySamples = juce::jmin (drySamples.getNumSamples(), static_cast<size_t> (bufferDry.getNumSamples()));
    jassert (storedDrySamples == drySamples.getNumSamples());

    // Fully wet and settled, the dry block would be scaled by 0: the delay line only takes it in,
    // so that a move off fully wet finds the history it needs.
    dryDropped = skipsInertBlocks && mix == 1.0f && ! dryVolume.isSmoothing() && ! wetVolume.isSmoothing();
    if (dryDropped)
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            dryDelay.push (static_cast<int> (ch), drySamples.getChannelPointer (ch), static_cast<int> (storedDrySamples));
        return;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
        dryDelay.process (static_cast<int> (ch), drySamples.getChannelPointer (ch), bufferDry.getWritePointer (static_cast<int> (ch)), static_cast<int> (storedDrySamples));
}

void DryWetMixer::mixWetSamples (juce::dsp::AudioBlock<float> inOutBlock) noexcept
{
    // Reading the flag also clears it, so a skip holds for one block; the wet block is then left
    // as it is.
    passedThrough = std::exchange (dryDropped, false);
    if (passedThrough)
    {
        storedDrySamples = 0;
        return;
    }

    const auto numSamples = juce::jmin (inOutBlock.getNumSamples(), storedDrySamples);
    jassert (numSamples == inOutBlock.getNumSamples());
    // Used up here, so a second mix without a new push would cover 0 samples.
    storedDrySamples = 0;

    // Gains and products as JUCE's mixer forms them (wet times its gain, plus dry times its
    // gain, each rounded), computed in one pass.
    const auto numChannels = juce::jmin (inOutBlock.getNumChannels(), static_cast<size_t> (bufferDry.getNumChannels()));
    if (! wetVolume.isSmoothing() && ! dryVolume.isSmoothing())
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            kernels->mixConstant (inOutBlock.getChannelPointer (ch), wetVolume.getTargetValue(), bufferDry.getReadPointer (static_cast<int> (ch)),
                                  dryVolume.getTargetValue(), numSamples);
        return;
    }

    const auto n = juce::jmin (numSamples, wetGains.size());
    // Filled once, ahead of the channel loop, so that every channel follows the same ramp.
    wetVolume.fill (wetGains.data(), n);
    dryVolume.fill (dryGains.data(), n);
    for (size_t ch = 0; ch < numChannels; ++ch)
        kernels->mixRamped (inOutBlock.getChannelPointer (ch), wetGains.data(), bufferDry.getReadPointer (static_cast<int> (ch)), dryGains.data(), n);
}

} // namespace brantel
