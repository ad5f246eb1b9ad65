#pragma once

#include "SimdKernels.h"
#include "foundation/BlockDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace brantel
{
/**
    The dry/wet blend, computing what juce::dsp::DryWetMixer<float> computes with its linear
    mixing rule and a whole-sample wet latency: the same 50 ms linear ramps of the two gains,
    applied the same way, with the dry signal delayed a block at a time instead of through a
    per-sample all-pass line (which, at a whole-sample delay, is a plain delay anyway).

    Every pushDrySamples() is followed by a mixWetSamples() of the same length, as the processor
    does for each block; prepare() and reset() belong to the message thread.
*/
class DryWetMixer
{
public:
    static constexpr double rampSeconds = 0.05;

    explicit DryWetMixer (int maximumWetLatencySamples);

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Snaps both gains to their targets and clears the dry delay. */
    void reset();

    /** 0 = dry only, 1 = wet only; clamped. The gains ramp to it. */
    void setWetMixProportion (float newWetMixProportion) noexcept;

    /** How far the wet path lags the input, in whole samples (a fraction is dropped). */
    void setWetLatency (float wetLatencySamples) noexcept;

    /** Stores the block's input, delayed by the wet latency, for the next mix. */
    void pushDrySamples (juce::dsp::AudioBlock<const float> drySamples) noexcept;

    /** Scales the wet block and adds the stored dry block, scaled. */
    void mixWetSamples (juce::dsp::AudioBlock<float> inOutBlock) noexcept;

    /** Whether the last mix left the wet block as it was, settled at fully wet. */
    bool passedLastBlockThrough() const noexcept { return passedThrough; }

    /** On by default; off only to hear what mixing a fully wet block would have given. */
    void setSkipsInertBlocks (bool shouldSkip) noexcept { skipsInertBlocks = shouldSkip; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryVolume, wetVolume;
    foundation::BlockDelayLine dryDelay;
    juce::AudioBuffer<float> bufferDry;
    std::vector<float> wetGains, dryGains; // per sample while a gain ramps, shared by every channel
    const simd::Kernels* kernels = &simd::activeKernels();
    size_t storedDrySamples = 0;
    // Decided when the dry block arrives and kept for the mix that follows it.
    bool dryDropped = false;
    bool passedThrough = false;
    bool skipsInertBlocks = true;
    double sampleRate = 44100.0;
    float mix = 1.0f;
};

} // namespace brantel
