/*
 * Runs noise through the dry/wet mixer and compares the result sample by sample: with JUCE's own
 * mixer, with itself when it may not skip inert blocks, and with a plainly delayed input. Each
 * block follows the same order: mix and latency are in place, the dry block is pushed, then the
 * wet block is mixed in place. The dry samples have to be pushed first because mixing overwrites
 * the wet buffer with the result.
 */
#include "dsp/DryWetMixer.h"

#include "AllocationCounter.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    constexpr int maximumLatency = 50000;
    // The largest block size in the suites. The reference test prepares both mixers for it even
    // when it then plays smaller blocks.
    constexpr int maximumBlock = 4096;

    // The parameters are the sample rate and the block size.
    struct DryWetMixerBlocks : ::testing::TestWithParam<std::tuple<double, int>>
    {
    };
} // namespace

// JUCE's mixer is the reference: same gains, same ramps, same delayed dry path, so the same
// samples, through mix moves mid-ramp and latency changes.
TEST_P (DryWetMixerBlocks, MatchesJucesMixer)
{
    const auto [rate, blockSize] = GetParam();
    const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (maximumBlock), 2 };
    juce::dsp::DryWetMixer<float> reference { maximumLatency };
    DryWetMixer ours { maximumLatency };
    reference.prepare (spec);
    ours.prepare (spec);

    // Different seeds keep dry and wet unlike each other, so mixing them up or swapping their
    // gains would show.
    const auto dry = test::makeNoise (2, 60000, 0.5f, 11);
    const auto wetSource = test::makeNoise (2, 60000, 0.5f, 12);
    auto expected = wetSource;
    auto actual = wetSource;
    // Pairs of wet proportion and wet latency in samples. They cover both ends of the mix, a
    // change of mix at constant latency and jumps in latency.
    const std::vector<std::pair<float, float>> settings { { 0.5f, 49.0f }, { 1.0f, 49.0f }, { 0.0f, 0.0f }, { 0.3f, 1000.0f }, { 0.8f, 49.0f } };

    int block = 0;
    for (int start = 0; start < dry.getNumSamples(); start += blockSize, ++block)
    {
        // The last block may be short: with 512, 117 blocks cover 59904 samples and 96 remain.
        const auto n = static_cast<size_t> (std::min (blockSize, dry.getNumSamples() - start));
        // A new setting every 4000 samples or so: some land while the previous ramp still runs.
        const auto [mix, latency] = settings[static_cast<size_t> (start / 4000) % settings.size()];
        // Both mixers get the same calls in the same order, so a difference in the output comes
        // from the mixing itself.
        reference.setWetMixProportion (mix);
        reference.setWetLatency (latency);
        ours.setWetMixProportion (mix);
        ours.setWetLatency (latency);

        const auto dryBlock = juce::dsp::AudioBlock<const float> (dry).getSubBlock (static_cast<size_t> (start), n);
        reference.pushDrySamples (dryBlock);
        ours.pushDrySamples (dryBlock);
        reference.mixWetSamples (juce::dsp::AudioBlock<float> (expected).getSubBlock (static_cast<size_t> (start), n));
        ours.mixWetSamples (juce::dsp::AudioBlock<float> (actual).getSubBlock (static_cast<size_t> (start), n));
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < dry.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// 37 divides neither the 60000 samples nor the 4000-sample setting period, so blocks start at
// uneven positions and the last one is partial.
INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes,
                          DryWetMixerBlocks,
                          ::testing::Combine (::testing::Values (44100.0, 96000.0), ::testing::Values (1, 37, 512, 4096)));

namespace
{
    struct DryWetMixerInert : ::testing::TestWithParam<std::tuple<double, int>>
    {
    };

    /** The mix and wet latency from a time on: long fully wet stretches, left and rejoined. */
    struct TimedMix
    {
        double fromSeconds;
        // The latency is in samples.
        float mix, latency;
    };

    // The entries must stay in ascending time, as mixTimed takes the last one already reached. The
    // latency jump at 0.7 s falls in a fully wet stretch, and the fully dry one at 0.9 s then
    // reveals whether the delay line was kept up to date.
    const TimedMix wetAndBack[] = { { 0.0, 1.0f, 49.0f }, { 0.3, 0.5f, 49.0f }, { 0.4, 1.0f, 49.0f },
                                    { 0.7, 1.0f, 1000.0f }, { 0.9, 0.0f, 1000.0f }, { 1.0, 1.0f, 49.0f } };

    // Plays the schedule over 1.3 s of noise and counts the blocks passed through. The seeds are
    // fixed, so two calls that differ only in skipInert get identical input.
    juce::AudioBuffer<float> mixTimed (bool skipInert, double rate, int blockSize, int& blocksPassed)
    {
        DryWetMixer mixer { maximumLatency };
        mixer.setSkipsInertBlocks (skipInert);
        mixer.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });

        const auto dry = test::makeNoise (2, static_cast<int> (1.3 * rate), 0.5f, 21);
        auto out = test::makeNoise (2, dry.getNumSamples(), 0.5f, 22);
        blocksPassed = 0;
        for (int start = 0; start < dry.getNumSamples(); start += blockSize)
        {
            // The schedule is looked up at the start of each block, so a change takes effect at
            // the first block boundary at or after its time.
            const auto* current = wetAndBack;
            for (const auto& timed : wetAndBack)
                if (start >= static_cast<int> (timed.fromSeconds * rate))
                    current = &timed;
            mixer.setWetMixProportion (current->mix);
            mixer.setWetLatency (current->latency);

            const auto n = static_cast<size_t> (std::min (blockSize, dry.getNumSamples() - start));
            mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (dry).getSubBlock (static_cast<size_t> (start), n));
            mixer.mixWetSamples (juce::dsp::AudioBlock<float> (out).getSubBlock (static_cast<size_t> (start), n));
            // The flag describes only the latest block, so it has to be read after every mix.
            blocksPassed += mixer.passedLastBlockThrough() ? 1 : 0;
        }
        return out;
    }
} // namespace

// Fully wet, the dry path only feeds its delay line: leaving 1 then finds the dry signal where it
// would have been, exactly.
TEST_P (DryWetMixerInert, PassingAFullyWetBlockThroughSoundsAsMixingIt)
{
    const auto [rate, blockSize] = GetParam();
    int passedWhenSkipping = 0, passedWhenMixing = 0;
    const auto skipped = mixTimed (true, rate, blockSize, passedWhenSkipping);
    const auto mixed = mixTimed (false, rate, blockSize, passedWhenMixing);

    EXPECT_EQ (passedWhenMixing, 0);
    // The mix is set to fully wet for about 1.1 of the 1.3 s, so a third leaves ample room for
    // ramps. It also proves that skipping really took place; otherwise the comparison below would
    // compare two equal paths.
    EXPECT_GT (passedWhenSkipping, skipped.getNumSamples() / blockSize / 3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < skipped.getNumSamples(); ++i)
            ASSERT_EQ (skipped.getSample (ch, i), mixed.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes,
                          DryWetMixerInert,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Values (1, 37, 512, 4096)));

TEST (DryWetMixer, DryOnlyIsTheInputDelayedByTheLatency)
{
    DryWetMixer mixer { 100 };
    // The mix and latency are set before prepare, and the check covers sample 0 onwards, so
    // neither may ramp in from other values.
    mixer.setWetMixProportion (0.0f);
    mixer.setWetLatency (49.0f);
    mixer.prepare ({ 48000.0, 512, 2 });

    const auto input = test::makeNoise (2, 512);
    auto wet = test::makeNoise (2, 512, 0.5f, 99);
    // Created after the noise buffers, so their allocations aren't counted, only those of the two
    // mixer calls.
    const test::ScopedAllocationCounter counter;
    mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (input));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
    EXPECT_EQ (counter.count(), 0u);

    // The delay line starts out silent: samples 0 to 48 are zero, and sample 49 is input sample 0.
    // No trace of the wet noise may remain.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (wet.getSample (ch, i), i < 49 ? 0.0f : input.getSample (ch, i - 49)) << "sample " << i;
}

} // namespace brantel
