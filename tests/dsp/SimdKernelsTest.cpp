/*
 * Runs each signal stage once with the SSE2 kernels and once with the AVX2 and FMA ones, and
 * compares the two outputs. A Stage pairs a name and a tolerance with a function that builds its
 * own processor, feeds it noise in blocks and returns the result. onBothSets switches the active
 * set around that function and puts the old one back, since the choice outlives the call. A
 * separate test checks which set is chosen at start.
 */
#include "dsp/SimdKernels.h"

#include "TestUtils.h"
#include "dsp/DryWetMixer.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/Saturation.h"

#include <gtest/gtest.h>
#include <xsimd/xsimd.hpp>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace brantel
{
namespace
{
    using simd::InstructionSet;

    constexpr double hostRate = 48000.0;

    /** Runs the same work once on each set, the blocks prepared inside it; the set in force before comes back. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> onBothSets (const std::function<juce::AudioBuffer<float>()>& run)
    {
        // The start-up test reads the active set, so leaving a switched one behind would make its
        // result depend on test order.
        const auto before = simd::activeKernels().set;
        EXPECT_TRUE (simd::useInstructionSet (InstructionSet::sse2));
        auto baseline = run();
        EXPECT_TRUE (simd::useInstructionSet (InstructionSet::avx2Fma));
        auto wide = run();
        simd::useInstructionSet (before);
        return { std::move (baseline), std::move (wide) };
    }

    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }

    /** Calls process (block) on consecutive blocks of the buffer, letting change (start) alter settings before each. */
    void inBlocks (juce::AudioBuffer<float>& buffer, int blockSize, const std::function<void (int)>& change,
                   const std::function<void (juce::dsp::AudioBlock<float>)>& process)
    {
        juce::dsp::AudioBlock<float> whole { buffer };
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // Settings can only move at block starts: with blocks of 4096, a change written for
            // frame 5000 happens at frame 8192.
            change (start);
            process (whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (juce::jmin (blockSize, buffer.getNumSamples() - start))));
        }
    }

    struct Stage
    {
        const char* name;
        // Where a fused multiply-add rounds once instead of twice, results may move by float rounding.
        float tolerance;
        // Has to process the same input on each call, or the outputs of the two sets could not be
        // compared.
        std::function<juce::AudioBuffer<float> (int blockSize)> run;
    };

    juce::AudioBuffer<float> filtersUpBentDown (int blockSize)
    {
        HalfBandOversampler oversampler;
        oversampler.prepare (2, blockSize);
        auto buffer = test::makeNoise (2, 20000, 0.7f, 5);
        inBlocks (buffer, blockSize, [] (int) {}, [&] (juce::dsp::AudioBlock<float> block)
                  {
                      auto up = oversampler.processSamplesUp (block);
                      // Changes the upsampled block in place. processSamplesDown is only given the
                      // output block, so it picks up the scaled samples from the oversampler
                      // itself.
                      up.multiplyBy (1.7f);
                      oversampler.processSamplesDown (block);
                  });
        return buffer;
    }

    juce::AudioBuffer<float> saturated (SaturatorKind kind, int blockSize)
    {
        Saturation saturation;
        saturation.setEnabled (true);
        saturation.setKind (kind);
        // Set before prepare so that the run starts steady at 3 dB. A ramp takes 4800 frames at
        // this rate, so the rise to 14 dB is over before the fall begins, even with blocks of
        // 4096, where it starts at 8192 and ends by 12992.
        saturation.setDrive (kind, 3.0f);
        saturation.prepare ({ 2.0 * hostRate, static_cast<juce::uint32> (blockSize), 2 });
        auto buffer = test::makeNoise (2, 30000, 0.9f, 6);
        // Steady, then gliding up, steady again, gliding down.
        inBlocks (buffer, blockSize, [&] (int start) { saturation.setDrive (kind, start < 5000 ? 3.0f : start < 15000 ? 14.0f : -4.0f); },
                  [&] (juce::dsp::AudioBlock<float> block) { saturation.process (juce::dsp::ProcessContextReplacing<float> { block }); });
        return buffer;
    }

    juce::AudioBuffer<float> mixed (int blockSize)
    {
        DryWetMixer mixer { 2000 };
        // 49 samples is the latency HalfBandOversampler reports, so the dry path is delayed as it
        // would be beside that oversampler.
        mixer.setWetLatency (49.0f);
        mixer.prepare ({ hostRate, static_cast<juce::uint32> (blockSize), 2 });
        const auto dry = test::makeNoise (2, 30000, 0.5f, 7);
        auto buffer = test::makeNoise (2, 30000, 0.5f, 8);
        int start = 0;
        // The process callback is given only the block, so start is remembered here to fetch the
        // dry samples of the same stretch.
        inBlocks (buffer, blockSize, [&] (int s) { start = s; mixer.setWetMixProportion (s < 6000 ? 0.3f : s < 18000 ? 0.8f : 0.0f); },
                  [&] (juce::dsp::AudioBlock<float> block)
                  {
                      // The dry samples have to go in before mixWetSamples, which blends them into
                      // the wet block in place.
                      mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry).getSubBlock (static_cast<size_t> (start), block.getNumSamples()));
                      mixer.mixWetSamples (block);
                  });
        return buffer;
    }

    // A tolerance of 0 asks for equal samples from both sets; the two stages at 1.0e-6 leave room
    // for rounding.
    const Stage stages[] = {
        { "HalfBandFilters", 1.0e-6f, filtersUpBentDown },
        { "Warmth", 1.0e-6f, [] (int blockSize) { return saturated (SaturatorKind::warmth, blockSize); } },
        { "Crunch", 0.0f, [] (int blockSize) { return saturated (SaturatorKind::crunch, blockSize); } },
        { "Grit", 0.0f, [] (int blockSize) { return saturated (SaturatorKind::grit, blockSize); } },
        { "DryWetMix", 0.0f, mixed },
    };

    // googletest finds this by argument-dependent lookup, so it has to stay in Stage's namespace;
    // without it a failure would print the raw bytes of the Stage.
    void PrintTo (const Stage& stage, std::ostream* os) { *os << stage.name; }

    struct SimdKernelsStages : ::testing::TestWithParam<std::tuple<Stage, int>>
    {
    };

    bool forcedToSse2()
    {
        // getenv gives null when the variable is unset, so that is tested before strcmp. The value
        // must be sse2 exactly.
        const auto* forced = std::getenv (simd::forceSse2Variable);
        return forced != nullptr && std::strcmp (forced, "sse2") == 0;
    }
} // namespace

TEST (SimdKernels, StartsWithTheWidestSetTheProcessorRunsUnlessTheBaselineIsAskedFor)
{
#if defined(__x86_64__)
    // xsimd detects the processor's features on its own, which gives a second answer to compare
    // with.
    EXPECT_EQ (simd::isAvailable (InstructionSet::avx2Fma), xsimd::available_architectures().fma3_avx2 != 0);
#endif
    EXPECT_TRUE (simd::isAvailable (InstructionSet::sse2));

    const auto expected = ! forcedToSse2() && simd::isAvailable (InstructionSet::avx2Fma) ? InstructionSet::avx2Fma : InstructionSet::sse2;
    EXPECT_EQ (simd::chosenAtStart(), expected);
    EXPECT_EQ (simd::activeKernels().set, expected);
}

TEST_P (SimdKernelsStages, BothSetsGiveTheSameOutputWithinFloatRounding)
{
    if (! simd::isAvailable (InstructionSet::avx2Fma))
        GTEST_SKIP() << "this processor has no AVX2 with FMA";

    const auto& [stage, blockSize] = GetParam();
    const auto [baseline, wide] = onBothSets ([&, blockSize = blockSize] { return stage.run (blockSize); });
    EXPECT_LE (maxDifference (baseline, wide), stage.tolerance);
    // The work really happened on both, or agreement would prove nothing.
    EXPECT_GT (test::rms (baseline, 0, 0, baseline.getNumSamples()), 0.01f);
}

// Names come out like Warmth_37. googletest accepts only letters, digits and underscores there and
// needs the names to differ, which limits what a Stage may be called.
INSTANTIATE_TEST_SUITE_P (StagesAndBlockSizes, SimdKernelsStages, ::testing::Combine (::testing::ValuesIn (stages), ::testing::Values (1, 37, 512, 4096)),
                          [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_" + std::to_string (std::get<1> (info.param)); });

} // namespace brantel
