/*
 * Times in-place saturation of one fixed noise block and reports the cost against audio running at
 * twice the host rate.
 */
#include "BenchUtils.h"
#include "dsp/Saturation.h"

#include <benchmark/benchmark.h>

namespace brantel
{
using namespace bench;

/** The saturators alone on a 2x block, per curve (1 Warmth, 2 Crunch, 3 Grit). */
static void SaturatorsAtTwiceTheRate (benchmark::State& state)
{
    Saturation saturation;
    saturation.setEnabled (true);
    saturation.setKind (saturatorKindFromChoice (int (state.range (0))));
    for (const auto curve : saturatorCurves)
        saturation.setDrive (curve, 12.0f);
    saturation.prepare ({ 2.0 * hostRate, 2 * blockSize, 2 });

    const auto source = makeNoise (2 * blockSize);
    juce::AudioBuffer<float> buffer (2, 2 * blockSize);
    juce::dsp::AudioBlock<float> block { buffer };
    for (auto _ : state)
    {
        // Processing overwrites the block, so without this copy each pass would saturate the last
        // one's output; the copy counts towards the measured time.
        block.copyFrom (source);
        saturation.process (juce::dsp::ProcessContextReplacing<float> { block });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportCostPerAudioSecond (state, 2.0 * hostRate, 2 * blockSize);
}
BENCHMARK (SaturatorsAtTwiceTheRate)->DenseRange (1, 3);

} // namespace brantel
