#include "dsp/OversamplingProcessor.h"
#include "dsp/Saturation.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Figures are CPU seconds per second of 48 kHz stereo audio ("cpu_s_per_audio_s"): the
// product's budget for the whole chain is about 0.0023.
namespace brantel
{
namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    void setParam (juce::RangedAudioParameter& param, float plainValue)
    {
        param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
    }

    void setHeavySettings (PluginParameterState& params, int type = 1)
    {
        setParam (*params.harmonicOnOff, 1.0f);
        setParam (*params.saturationType, float (type));
        setParam (*params.warmthSaturator, 12.0f);
        setParam (*params.crunchSaturator, 12.0f);
        setParam (*params.gritSaturator, 12.0f);
        setParam (*params.autoGainOnOff, 1.0f);
    }

    juce::AudioBuffer<float> makeNoise (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }

    void reportCostPerAudioSecond (benchmark::State& state, double frameRate, int framesPerIteration)
    {
        state.counters["cpu_s_per_audio_s"] = benchmark::Counter (double (state.iterations()) * framesPerIteration / frameRate,
                                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // Each iteration refills the block, so the saturators see signal rather than their own output.
    template <typename Processor>
    void runBlocks (benchmark::State& state, Processor& processor)
    {
        const auto source = makeNoise (blockSize * 64);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int offset = 0;
        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, offset, blockSize);
            offset = (offset + blockSize) % source.getNumSamples();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        reportCostPerAudioSecond (state, hostRate, blockSize);
    }
} // namespace

/** The oversampled stage; argument 1 = Warmth +12 dB with the trim, 0 = saturation off (filters only). */
static void OversampledStage (benchmark::State& state)
{
    PluginParameterState params;
    if (state.range (0) != 0)
        setHeavySettings (params);
    OversamplingProcessor node { params };
    node.prepareToPlay (hostRate, blockSize);
    runBlocks (state, node);
    state.counters["latency_samples"] = node.getLatencySamples();
}
BENCHMARK (OversampledStage)->Arg (1)->Arg (0);

/** The saturators alone on a 2x block, per curve (1 Warmth, 2 Crunch, 3 Grit). */
static void SaturatorsAtTwiceTheRate (benchmark::State& state)
{
    PluginParameterState params;
    setHeavySettings (params, int (state.range (0)));
    Saturation saturation { params };
    saturation.prepare ({ 2.0 * hostRate, 2 * blockSize, 2 });

    const auto source = makeNoise (2 * blockSize);
    juce::AudioBuffer<float> buffer (2, 2 * blockSize);
    juce::dsp::AudioBlock<float> block { buffer };
    for (auto _ : state)
    {
        block.copyFrom (source);
        saturation.process (juce::dsp::ProcessContextReplacing<float> { block });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportCostPerAudioSecond (state, 2.0 * hostRate, 2 * blockSize);
}
BENCHMARK (SaturatorsAtTwiceTheRate)->DenseRange (1, 3);

/** The whole plug-in processor at the heavy settings. */
static void WholeProcessor (benchmark::State& state)
{
    PluginProcessor processor;
    setHeavySettings (processor.getParams());
    processor.prepareToPlay (hostRate, blockSize);
    runBlocks (state, processor);
}
BENCHMARK (WholeProcessor);

} // namespace brantel
