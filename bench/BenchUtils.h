#pragma once

#include "processor/PluginParameterState.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Figures are CPU seconds per second of 48 kHz stereo audio ("cpu_s_per_audio_s"): the
// product's budget for the whole chain at the heavy settings is about 0.0023.
namespace brantel::bench
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
constexpr double budgetSecondsPerSecond = 0.0023;

inline void setParam (juce::RangedAudioParameter& param, float plainValue)
{
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

/** Warmth +12 dB (or the given curve) with the trim on, harmonic on, focus Bell +6 dB, fully wet. */
inline void setHeavySettings (PluginParameterState& params, int type = 1)
{
    setParam (*params.harmonicOnOff, 1.0f);
    setParam (*params.saturationType, float (type));
    setParam (*params.warmthSaturator, 12.0f);
    setParam (*params.crunchSaturator, 12.0f);
    setParam (*params.gritSaturator, 12.0f);
    setParam (*params.autoGainOnOff, 1.0f);
    setParam (*params.focusBand().type, 1.0f);
    setParam (*params.focusBand().gain, 6.0f);
    setParam (*params.dryWet, 1.0f);
}

inline juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline void reportCostPerAudioSecond (benchmark::State& state, double frameRate, int framesPerIteration)
{
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter (double (state.iterations()) * framesPerIteration / frameRate,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Refills one block from a stretch of noise, so a saturator sees signal rather than its own output. */
class NoiseFeed
{
public:
    NoiseFeed() : source (makeNoise (blockSize * 64)), buffer (2, blockSize) {}

    juce::AudioBuffer<float>& next()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, blockSize);
        offset = (offset + blockSize) % source.getNumSamples();
        return buffer;
    }

private:
    juce::AudioBuffer<float> source, buffer;
    int offset = 0;
};

/** One iteration is one 512-sample block through anything with processBlock (buffer, midi). */
template <typename Processor>
void runBlocks (benchmark::State& state, Processor& processor)
{
    NoiseFeed feed;
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        auto& buffer = feed.next();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportCostPerAudioSecond (state, hostRate, blockSize);
}

} // namespace brantel::bench
