#include "dsp/SpectrumAnalyserTask.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using brantel::SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask;

// Both analysers (input and output) compute a frame every 10 ms while the display is open.
constexpr double framesPerSecondForBoth = 2.0 * 100.0;

juce::AudioBuffer<float> noise (int numSamples, int seed = 1)
{
    juce::AudioBuffer<float> data (2, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            data.setSample (ch, i, random.nextFloat() - 0.5f);
    return data;
}

/** One frame on the background thread, at the FFT size the rate calls for. Frames of
    different noise take turns, as live audio gives each frame new levels: one frame over and
    over would let the processor learn its branches. */
void BM_SpectrumFrame (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    SpectrumAnalyserBackgroundTask task;
    task.prepare (sampleRate, 512, 2);
    std::vector<juce::AudioBuffer<float>> frames;
    for (int seed = 1; seed <= 8; ++seed)
        frames.push_back (noise (task.getFFTSize(), seed));

    size_t next = 0;
    for (auto _ : state)
    {
        task.runTask (frames[next]);
        next = (next + 1) % frames.size();
        benchmark::ClobberMemory();
    }

    state.counters["fft_size"] = task.getFFTSize();
    // CPU seconds per frame times 200 frames a second, in percent of one core. The library
    // prints an inverted rate with an "s" after it; the figure is a percentage.
    state.counters["pct_core_2x100fps"] = benchmark::Counter (static_cast<double> (state.iterations()) / (framesPerSecondForBoth * 100.0),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SpectrumFrame)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);

/** The audio thread's share: copying one stereo block into the rings. */
void BM_SpectrumPushBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    SpectrumAnalyserBackgroundTask task;
    task.prepare (48000.0, blockSize, 2);
    const auto block = noise (blockSize);

    for (auto _ : state)
    {
        task.pushSamples (block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_SpectrumPushBlock)->Arg (64)->Arg (512)->Arg (4096);

} // namespace
