/*
 * Checks a smoother that moves by equal ratios, filling a buffer one block at a time. The tests
 * follow a whole glide against the closed formula, then cover the cases where no ramp may run and
 * where the target is zero. A target only takes effect through process, whose result tells whether
 * that block was ramping.
 */
#include "foundation/dsp/MultiplicativeBufferSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace brantel::foundation
{
class MultiplicativeBufferSmootherTest : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (MultiplicativeBufferSmootherTest, GlidesGeometricallyToTheTargetInExactlyTheRampLength)
{
    const auto [rate, blockSize] = GetParam();
    MultiplicativeBufferSmoother smoother { 100.0 };
    smoother.prepare (rate, blockSize);
    smoother.setRampLength (0.05);
    // Gives 2205, 2400 and 4800 samples for the three rates.
    const auto rampSamples = static_cast<int> (std::floor (0.05 * rate));
    ASSERT_EQ (smoother.getRampLengthSamples(), rampSamples);

    smoother.setTargetValue (1000.0);
    int n = 0;
    while (n < rampSamples + 2 * blockSize)
    {
        // Taken before the call, because a block in which the ramp ends still has to report true.
        const auto wasRamping = smoother.isSmoothing();
        EXPECT_EQ (smoother.process (blockSize), wasRamping);
        const auto* values = smoother.getSmoothedBuffer();
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            // Equal ratios per step: value n (counted from 1) is 100 * 10^(n / rampSamples).
            const auto expected = n + 1 >= rampSamples ? 1000.0 : 100.0 * std::pow (10.0, (n + 1) / static_cast<double> (rampSamples));
            ASSERT_NEAR (values[i], expected, expected * 1.0e-9) << "sample " << n;
        }
    }
    EXPECT_FALSE (smoother.isSmoothing());
    EXPECT_EQ (smoother.getCurrentValue(), 1000.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes,
                          MultiplicativeBufferSmootherTest,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1, 37, 512, 4096)));

TEST (MultiplicativeBufferSmoother, SnapAndUnchangedTargetsDoNotRamp)
{
    MultiplicativeBufferSmoother smoother { 0.5 };
    smoother.prepare (48000.0, 64);
    smoother.setTargetValue (0.5);
    EXPECT_FALSE (smoother.process (64));

    smoother.setTargetValue (2.0);
    EXPECT_TRUE (smoother.isSmoothing());
    smoother.snapToTarget();
    // No ramp is reported, yet the buffer must still be filled with the target, as the loop below
    // reads all of it.
    EXPECT_FALSE (smoother.process (64));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (smoother.getSmoothedBuffer()[i], 2.0);
}

TEST (MultiplicativeBufferSmoother, ZeroTargetsAreHeldAtTheFloor)
{
    MultiplicativeBufferSmoother smoother { 1.0 };
    smoother.prepare (48000.0, 4096);
    // No sequence of equal ratios reaches zero, so the target is raised to a small positive
    // minimum.
    smoother.setTargetValue (0.0);
    smoother.process (4096);
    EXPECT_EQ (smoother.getCurrentValue(), MultiplicativeBufferSmoother::minimumValue);
    EXPECT_TRUE (std::isfinite (smoother.getSmoothedBuffer()[100]));
}

} // namespace brantel::foundation
