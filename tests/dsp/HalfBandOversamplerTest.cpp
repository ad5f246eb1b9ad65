/*
 * Checks the two-times oversampler against JUCE's own, sample by sample. Pair owns one of each,
 * feeds both the same input in the same block sizes, compares the upsampled blocks, bends them in
 * place and compares what comes back down. Both carry filter history from block to block, so they
 * must see identical calls in identical order: up, bend, down. The remaining tests cover the
 * reported latency, allocation while processing, and use before prepare.
 */
#include "dsp/HalfBandOversampler.h"

#include "AllocationCounter.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    // Both oversamplers in Pair are prepared for this many host samples, so no size handed to run
    // may be larger.
    constexpr int maximumBlock = 4096;

    // Summed in the same order, the two agree bit for bit on this machine; the margin only
    // allows for a compiler that contracts a multiply and an add.
    constexpr float tolerance = 1.0e-6f;

    using JuceOversampling = juce::dsp::Oversampling<float>;

    /** An odd, even-harmonic-making curve, so the down filter has content above the host Nyquist to remove. */
    void bend (juce::dsp::AudioBlock<float> block)
    {
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto* s = block.getChannelPointer (ch);
            for (size_t i = 0; i < block.getNumSamples(); ++i)
                s[i] = 1.5f * s[i] - 0.8f * s[i] * std::abs (s[i]) + 0.1f;
        }
    }

    // The loops take their bounds from a, so b must have at least as many channels and samples.
    // Empty blocks give 0.
    float maxDifference (const juce::dsp::AudioBlock<const float>& a, const juce::dsp::AudioBlock<const float>& b)
    {
        float worst = 0.0f;
        for (size_t ch = 0; ch < a.getNumChannels(); ++ch)
            for (size_t i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (int (ch), int (i)) - b.getSample (int (ch), int (i))));
        return worst;
    }

    struct Pair
    {
        // Two channels and a factor of 1, which JUCE reads as a power of two: 2^1 = 2 times the
        // rate. The last flag asks for a whole-sample latency.
        JuceOversampling reference { 2, 1, JuceOversampling::filterHalfBandFIREquiripple, true, true };
        HalfBandOversampler ours;

        Pair()
        {
            reference.initProcessing (maximumBlock);
            ours.prepare (2, maximumBlock);
        }

        /** Runs both over the input in blocks of the given sizes (cycled); returns the worst up and down differences. */
        std::pair<float, float> run (const juce::AudioBuffer<float>& input, const std::vector<int>& blockSizes)
        {
            // Each side works on its own copy, because processSamplesDown overwrites the block
            // that processSamplesUp read.
            auto juceOut = input;
            auto ourOut = input;
            float worstUp = 0.0f, worstDown = 0.0f;
            size_t nextSize = 0;
            for (int start = 0; start < input.getNumSamples();)
            {
                // The sizes restart at the first entry on each call, and the last block is cut to
                // what is left: 12299 samples in blocks of 512 end with one of 11. A size of 0
                // would never advance start.
                const auto n = juce::jmin (blockSizes[nextSize++ % blockSizes.size()], input.getNumSamples() - start);
                auto juceBlock = juce::dsp::AudioBlock<float> (juceOut).getSubBlock (size_t (start), size_t (n));
                auto ourBlock = juce::dsp::AudioBlock<float> (ourOut).getSubBlock (size_t (start), size_t (n));

                auto juceUp = reference.processSamplesUp (juceBlock);
                auto ourUp = ours.processSamplesUp (ourBlock);
                EXPECT_EQ (ourUp.getNumSamples(), juceUp.getNumSamples());
                EXPECT_EQ (ourUp.getNumChannels(), juceUp.getNumChannels());
                // The up difference has to be taken before bend, which rewrites the upsampled
                // samples in place; those are the samples processSamplesDown then filters.
                worstUp = juce::jmax (worstUp, maxDifference (juceUp, ourUp));

                bend (juceUp);
                bend (ourUp);
                reference.processSamplesDown (juceBlock);
                ours.processSamplesDown (ourBlock);
                start += n;
            }
            worstDown = maxDifference (juce::dsp::AudioBlock<float> (juceOut), juce::dsp::AudioBlock<float> (ourOut));
            return { worstUp, worstDown };
        }
    };

    struct HalfBandOversamplerBlocks : ::testing::TestWithParam<int>
    {
    };
} // namespace

TEST (HalfBandOversampler, ReportsJucesLatencyInWholeSamples)
{
    // Neither object is prepared, so the latency has to be known from construction on.
    const JuceOversampling reference { 2, 1, JuceOversampling::filterHalfBandFIREquiripple, true, true };
    const HalfBandOversampler ours;
    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
    EXPECT_EQ (ours.getLatencyInSamples(), 49.0f);
}

TEST_P (HalfBandOversamplerBlocks, MatchesJuceUpAndDown)
{
    Pair pair;
    const auto input = test::makeNoise (2, 3 * maximumBlock + 11, 0.7f, 5);
    const auto [up, down] = pair.run (input, { GetParam() });
    EXPECT_LE (up, tolerance);
    EXPECT_LE (down, tolerance);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, HalfBandOversamplerBlocks, ::testing::Values (1, 37, 512, 4096));

TEST (HalfBandOversampler, MatchesJuceWhenTheBlockSizeChangesAndAfterReset)
{
    Pair pair;
    const auto input = test::makeNoise (2, 20000, 0.7f, 9);
    // One pass through the sizes is 6682 samples, so 20000 samples take three passes, with the
    // last block cut from 2000 to 1954.
    const std::vector<int> sizes { 1, 4096, 37, 3, 512, 16, 17, 2000 };
    auto [up, down] = pair.run (input, sizes);
    EXPECT_LE (up, tolerance);
    EXPECT_LE (down, tolerance);

    // Both histories are cleared together; noise left behind in only one of them would show up in
    // the sine's first samples.
    pair.reference.reset();
    pair.ours.reset();
    std::tie (up, down) = pair.run (test::makeSine (2, 9000, 48000.0, 997.0, 0.9f), sizes);
    EXPECT_LE (up, tolerance);
    EXPECT_LE (down, tolerance);
}

TEST (HalfBandOversampler, ProcessingDoesNotAllocate)
{
    HalfBandOversampler ours;
    ours.prepare (2, 512);
    auto buffer = test::makeNoise (2, 512);
    juce::dsp::AudioBlock<float> block { buffer };

    // Counting starts after prepare and makeNoise, so their allocations stay out of the total.
    const test::ScopedAllocationCounter counter;
    for (const auto n : { 512, 37, 1 })
    {
        auto sub = block.getSubBlock (0, size_t (n));
        ours.processSamplesUp (sub);
        ours.processSamplesDown (sub);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (HalfBandOversampler, UnpreparedGivesAnEmptyBlock)
{
    HalfBandOversampler ours;
    auto buffer = test::makeNoise (2, 64);
    EXPECT_EQ (ours.processSamplesUp (juce::dsp::AudioBlock<float> (buffer)).getNumChannels(), 0u);
}

} // namespace brantel
