/*
 * Compares a block-based delay line with JUCE's per-sample one on two channels of noise, and
 * checks clamping of the delay with a single impulse. Both lines receive the same delay before
 * each block and the same samples, so their histories stay aligned and the outputs can be compared
 * for exact equality. Some blocks are only pushed, which must leave the audio alone yet still be
 * heard later through the delay.
 */
#include "foundation/dsp/BlockDelayLine.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

namespace brantel
{
namespace
{
    constexpr int maximumDelay = 16384;

    using JuceDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;

    struct BlockDelayLineBlocks : ::testing::TestWithParam<int>
    {
    };
} // namespace

// JUCE's line, pushed and popped sample by sample, is the reference: the two must give the
// same samples, also across delay changes and blocks that only push.
TEST_P (BlockDelayLineBlocks, MatchesJucesLineSampleBySample)
{
    const auto blockSize = GetParam();
    JuceDelay reference { maximumDelay };
    reference.prepare ({ 48000.0, 4096, 2 });
    foundation::BlockDelayLine ours { maximumDelay };
    ours.prepare (2);

    const auto input = test::makeNoise (2, 40000, 0.5f, 3);
    auto expected = input;
    auto actual = input;
    // Includes no delay, the maximum, and a value above it that both lines must limit alike.
    const std::vector<int> delays { 49, 0, 1, maximumDelay, 1000, maximumDelay + 5, 4095 };

    int block = 0;
    for (int start = 0; start < input.getNumSamples(); start += blockSize, ++block)
    {
        const auto n = std::min (blockSize, input.getNumSamples() - start);
        // The delay changes every third block: blocks 0 to 2 use 49, blocks 3 to 5 use 0.
        // Push-only blocks come every fifth, so they fall at varying places within a delay
        // setting.
        const auto delay = delays[static_cast<size_t> (block / 3) % delays.size()];
        reference.setDelay (static_cast<float> (delay));
        ours.setDelay (delay);
        // Every fifth block only feeds the history, as the processor does while not bypassed.
        const auto pushOnly = block % 5 == 4;

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* e = expected.getWritePointer (ch, start);
            for (int i = 0; i < n; ++i)
            {
                reference.pushSample (ch, e[i]);
                const auto y = reference.popSample (ch);
                // The sample is popped even when it is dropped, because popping moves JUCE's read
                // position; skipping it would put the reference out of step.
                e[i] = pushOnly ? e[i] : y;
            }

            auto* a = actual.getWritePointer (ch, start);
            if (pushOnly)
                ours.push (ch, a, n);
            else
                ours.process (ch, a, a, n);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, BlockDelayLineBlocks, ::testing::Values (1, 37, 512, 4096));

TEST (BlockDelayLine, DelaysAnImpulseByTheClampedDelay)
{
    foundation::BlockDelayLine line { 100 };
    line.prepare (1);
    for (const auto [asked, expected] : { std::pair { 7, 7 }, { -3, 0 }, { 250, 100 } })
    {
        line.reset();
        line.setDelay (asked);
        EXPECT_EQ (line.getDelay(), expected);

        // Output starts at -1, a value the line cannot produce here, so a sample left unwritten
        // fails the comparison.
        std::vector<float> in (300, 0.0f), out (300, -1.0f);
        in[0] = 1.0f;
        line.process (0, in.data(), out.data(), 300);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ (out[static_cast<size_t> (i)], i == expected ? 1.0f : 0.0f) << "delay " << expected << ", sample " << i;
    }
}

} // namespace brantel
