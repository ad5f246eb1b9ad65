#pragma once

#include "SimdKernels.h"
#include "foundation/dsp/BlockDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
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
    /**
        juce::SmoothedValue's linear ramp value for value (the same additions in the same order,
        so the gains are those JUCE's mixer uses), written a block at a time rather than through
        a call and two branches per sample.
    */
    class JuceLinearRamp
    {
    public:
        void reset (double sampleRate, double rampSeconds) noexcept
        {
            stepsToTarget = static_cast<int> (std::floor (rampSeconds * sampleRate));
            current = target;
            countdown = 0;
        }

        void setTargetValue (float value) noexcept
        {
            if (value == target)
                return;
            target = value;
            if (stepsToTarget <= 0)
            {
                current = value;
                countdown = 0;
                return;
            }
            countdown = stepsToTarget;
            step = (target - current) / static_cast<float> (countdown);
        }

        bool isSmoothing() const noexcept { return countdown > 0; }
        float getTargetValue() const noexcept { return target; }

        /** The next numSamples values. */
        void fill (float* dest, size_t numSamples) noexcept
        {
            size_t i = 0;
            const auto steps = std::min (numSamples, static_cast<size_t> (std::max (countdown, 0)));
            if (steps > 0)
            {
                // Every step adds, but the ramp's last lands on the target itself.
                const auto ends = static_cast<size_t> (countdown) == steps;
                auto value = current;
                for (const auto adds = ends ? steps - 1 : steps; i < adds; ++i)
                {
                    value += step;
                    dest[i] = value;
                }
                if (ends)
                {
                    value = target;
                    dest[i++] = value;
                }
                countdown -= static_cast<int> (steps);
                current = value;
            }
            std::fill (dest + i, dest + numSamples, target);
        }

    private:
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0, stepsToTarget = 0;
    };

    JuceLinearRamp dryVolume, wetVolume;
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
