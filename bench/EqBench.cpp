#include "dsp/Eq.h"
#include "processor/PluginParameterState.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace brantel;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setPlain (juce::RangedAudioParameter& param, float value)
{
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

/**
    One iteration is one second of 48 kHz stereo audio in 512-sample blocks, so the reported time is
    CPU time per second of audio. Arguments: the two centre frequencies the band alternates between
    on every block (equal: steady), which keeps the smoothers ramping for the whole second, as a
    dot dragged without pause does.
*/
void eqSecondOfAudio (benchmark::State& state)
{
    const auto freqA = static_cast<float> (state.range (0));
    const auto freqB = static_cast<float> (state.range (1));

    PluginParameterState params;
    auto& band = params.focusBand();
    setPlain (*band.freq, freqA);
    setPlain (*band.gain, 9.0f);
    setPlain (*band.type, static_cast<float> (state.range (2)));
    setPlain (*band.q, static_cast<float> (state.range (3)) / 100.0f);

    Eq eq { false };
    eq.setBand (band.read());
    eq.prepare ({ sampleRate, blockSize, 2 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    juce::dsp::AudioBlock<float> block { buffer };
    const auto blocksPerSecond = static_cast<int> (sampleRate) / blockSize + 1;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            if (freqA != freqB)
            {
                setPlain (*band.freq, (b & 1) != 0 ? freqB : freqA);
                eq.setBand (band.read());
            }
            eq.process (juce::dsp::ProcessContextReplacing<float> { block });
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
}

} // namespace

BENCHMARK (eqSecondOfAudio)
    ->ArgNames ({ "freqA", "freqB", "type", "q100" })
    ->Args ({ 1000, 1000, 1, 71 }) // steady
    ->Args ({ 400, 600, 1, 71 })   // ramping, bilinear design per sample
    ->Args ({ 3000, 5000, 1, 71 }) // ramping, matched bell per sample
    ->Args ({ 3000, 5000, 0, 400 }) // ramping, resonant low shelf: two matched designs blended
    ->Args ({ 20, 20000, 0, 400 })  // between the ends of the range: faster ramps, designs closer together
    ->Unit (benchmark::kMillisecond);
