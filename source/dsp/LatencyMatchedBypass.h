#pragma once

#include "foundation/dsp/BlockDelayLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brantel
{
/**
    The two ways out of an effect, side by side: the host's bypass and the effect's own on/off
    switch. Both give the input delayed by the effect's latency, so that switching either way is
    a short crossfade between two aligned signals; the effect keeps running behind the host's
    bypass, and stands still (costing nothing) once switched off and faded out.

    Works on two channels; a mono buffer uses the first. prepare() allocates; everything else is
    for the audio thread and neither allocates nor locks.
*/
class LatencyMatchedBypass
{
public:
    static constexpr int numChannels = 2;

    LatencyMatchedBypass (int maximumDelaySamples, double hostBypassFadeSeconds, double switchFadeSeconds);

    /** The first block after this starts at its targets, without a fade. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** The effect's latency, which the delayed input matches (up to the maximum delay). */
    void setDelay (int samples) noexcept { delayLine.setDelay (samples); }

    /** Once a block, before any piece of it. */
    void setTargets (bool hostBypassed, bool effectOn) noexcept;

    /** True once when the effect is on again after standing still: it should start afresh. */
    bool takeRestart() noexcept;

    /** A block with no effect to run: the delayed input alone, the switches settled where they point. */
    void processWithoutEffect (juce::AudioBuffer<float>& buffer) noexcept;

    /**
        A piece of a block of at most the prepared size. The effect is called as
        effect (float* const* channels, int numSamples) to work in place on two channels that
        hold the piece's input (a mono buffer's channel in both), unless it stands still.
    */
    template <typename Effect>
    void processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples, Effect&& effect) noexcept
    {
        if (effectStopped)
        {
            runDelayLine (buffer, start, numSamples);
            hostBypassMix.setCurrentAndTargetValue (hostBypassMix.getTargetValue());
            return;
        }

        float* channels[numChannels];
        const auto inPlace = prepareChannels (buffer, start, numSamples, channels);
        effect (static_cast<float* const*> (channels), numSamples);
        mixEffect (buffer, start, numSamples, channels, inPlace);
    }

private:
    bool prepareChannels (juce::AudioBuffer<float>& buffer, int start, int numSamples, float** channels) noexcept;
    void mixEffect (juce::AudioBuffer<float>& buffer, int start, int numSamples, float* const* channels, bool inPlace) noexcept;
    void runDelayLine (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    const double hostFadeSeconds, switchFadeSeconds;
    foundation::BlockDelayLine delayLine;
    juce::AudioBuffer<float> workBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> hostBypassMix; // 1 = bypassed
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> switchOffMix;  // 1 = switched off
    bool startSettled = true;
    bool effectStopped = false; // off and faded out: the effect does not run
};

} // namespace brantel
