/*
 * Tests the curves of Saturation, its bypass and its drive ramps. Drives set before prepare are
 * where the smoothers start; a drive set later reaches its smoother as a target during process and
 * is glided to over 50 ms. Curve tests therefore set the drive first and see it at once, while
 * ramp tests set it after prepare and watch it move. A small constant input through Crunch makes
 * the ramp readable, because the output is then just drive times input. The smoothers keep their
 * state between process calls, so the order of calls within a test matters.
 */
#include "dsp/Saturation.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace brantel
{
namespace
{
    using Type = SaturatorKind;
    constexpr auto none = SaturatorKind::none;
    constexpr auto warmth = SaturatorKind::warmth;
    constexpr auto crunch = SaturatorKind::crunch;
    constexpr auto grit = SaturatorKind::grit;

    constexpr double hostRate = 48000.0;
    // The saturator is tested at twice the host rate, so 50 ms is 0.05 x 96000 = 4800 frames.
    constexpr double oversampledRate = 2.0 * hostRate;

    struct SaturationTest : ::testing::Test
    {
        Saturation saturation;

        void select (Type type, bool on = true)
        {
            saturation.setEnabled (on);
            saturation.setKind (type);
        }

        void setDrive (Type type, float driveDB) { saturation.setDrive (type, driveDB); }
        static float gainOf (float driveDB) { return juce::Decibels::decibelsToGain (driveDB); }

        void prepare (double rate = oversampledRate, int blockSize = 1024)
        {
            saturation.prepare ({ rate, juce::uint32 (blockSize), 2 });
        }

        // Runs one block, a view into buffer, so the output replaces the input there. A length of
        // 0 makes an empty block.
        void process (juce::AudioBuffer<float>& buffer, int start, int length)
        {
            juce::dsp::AudioBlock<float> block { buffer };
            auto sub = block.getSubBlock (size_t (start), size_t (length));
            saturation.process (juce::dsp::ProcessContextReplacing<float> { sub });
        }

        // Later calls go on from the smoother state that earlier ones left, and the last block is
        // shortened to fit numFrames.
        juce::AudioBuffer<float> processConstant (float left, float right, int numFrames, int blockSize)
        {
            juce::AudioBuffer<float> buffer (2, numFrames);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, numFrames);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, numFrames);
            for (int start = 0; start < numFrames; start += blockSize)
                process (buffer, start, juce::jmin (blockSize, numFrames - start));
            return buffer;
        }

        /**
            Drives Crunch with a level far below the clip, so every output is drive x level and
            the drive ramp can be read back frame by frame.
        */
        std::vector<float> crunchDrivePerFrame (int numFrames, int blockSize)
        {
            // A power of two, so dividing by it brings back the exact drive and tests may compare
            // with EXPECT_EQ. Crunch clips at 1, which this level reaches only at a drive of 64;
            // 12 dB is about 3.98 and comes out near 0.062.
            constexpr float level = 1.0f / 64.0f;
            const auto out = processConstant (level, -level, numFrames, blockSize);
            std::vector<float> drive (static_cast<size_t> (numFrames));
            for (int i = 0; i < numFrames; ++i)
            {
                // The right input is the negated left one, so equal magnitudes show that both
                // channels use the same drive in each frame.
                EXPECT_EQ (out.getSample (1, i), -out.getSample (0, i));
                drive[size_t (i)] = out.getSample (0, i) / level;
            }
            return drive;
        }

        // Frame i is expected at from + step x (i + 1), so the first frame has already moved. From
        // 1 to 3.981 over 4800 frames the step is about 0.00062: frame 0 is 1.00062, frame 4798 is
        // still one step short, and from frame 4799 on the drive must equal the target exactly.
        static void expectLinearRamp (const std::vector<float>& drive, float from, float to, int rampFrames)
        {
            // Guards the indexing below and makes sure that at least one frame after the ramp is
            // checked.
            ASSERT_GT (int (drive.size()), rampFrames);
            // The smoother adds its step frame by frame, so float error builds up along the ramp.
            const auto step = (to - from) / float (rampFrames);
            for (int i : { 0, 1, rampFrames / 3, rampFrames / 2, rampFrames - 2 })
                EXPECT_NEAR (drive[size_t (i)], from + step * float (i + 1), 1.0e-3f) << "frame " << i;
            EXPECT_NE (drive[size_t (rampFrames - 2)], to);
            for (size_t i = size_t (rampFrames - 1); i < drive.size(); ++i)
                ASSERT_EQ (drive[i], to) << "frame " << i;
        }
    };

    // One row of the curve table. The input is multiplied by the drive first and then shaped into
    // expected.
    struct CurvePoint
    {
        Type type;
        float driveDB, input, expected;
    };

    struct SaturationCurve : SaturationTest, ::testing::WithParamInterface<CurvePoint>
    {
    };
} // namespace

TEST_P (SaturationCurve, MapsTheInputToTheKnownValueOnBothChannels)
{
    const auto point = GetParam();
    select (point.type);
    // For None the drive goes to Warmth instead, so a 30 dB drive leaking through would move the
    // output off 0.5.
    setDrive (point.type == none ? warmth : point.type, point.driveDB);
    prepare();

    // The right channel carries the negated input: every curve is odd.
    const auto out = processConstant (point.input, -point.input, 7, 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_NEAR (out.getSample (0, i), point.expected, 5.0e-7f);
        EXPECT_NEAR (out.getSample (1, i), -point.expected, 5.0e-7f);
    }
}

// Grit is u / (0.4 + 0.7 u^2), where u is the driven input: 0.5 / 0.575 = 0.8695652, and 2 / 3.2 =
// 0.625, lower than at 1 because the curve falls again past u of about 0.756. Crunch clips at 1
// and -1. A Warmth drive of 6.0206 dB doubles 0.5 to 1, so both Warmth rows give tanh (1).
INSTANTIATE_TEST_SUITE_P (KnownValues,
                          SaturationCurve,
                          ::testing::Values (CurvePoint { grit, 0.0f, 0.0f, 0.0f },
                                             CurvePoint { grit, 0.0f, 0.1f, 0.2457002f },
                                             CurvePoint { grit, 0.0f, 0.5f, 0.8695652f },
                                             CurvePoint { grit, 0.0f, 1.0f, 0.9090909f },
                                             CurvePoint { grit, 0.0f, 2.0f, 0.625f },
                                             CurvePoint { crunch, 0.0f, 0.7f, 0.7f },
                                             CurvePoint { crunch, 0.0f, 1.0f, 1.0f },
                                             CurvePoint { crunch, 0.0f, 1.5f, 1.0f },
                                             CurvePoint { crunch, 0.0f, -3.0f, -1.0f },
                                             CurvePoint { warmth, 6.0206f, 0.5f, 0.7615942f },
                                             CurvePoint { warmth, 0.0f, 1.0f, 0.7615942f },
                                             CurvePoint { none, 30.0f, 0.5f, 0.5f }));

struct SaturationSine : SaturationTest, ::testing::WithParamInterface<Type>
{
};

TEST_P (SaturationSine, FollowsTheCurveFormulaSampleBySample)
{
    const auto type = GetParam();
    constexpr float driveDB = 9.0f;
    // 9 dB is a gain of about 2.82, so the sine peaks near u = 2.54: far enough for Crunch to clip
    // and for Grit to pass its highest point.
    const auto g = std::pow (10.0, driveDB / 20.0);
    select (type);
    setDrive (type, driveDB);
    prepare();

    const auto input = test::makeSine (2, 4096, oversampledRate, 1000.0, 0.9f);
    auto out = input;
    process (out, 0, 4096);

    for (int i = 0; i < 4096; ++i)
    {
        const auto u = g * input.getSample (0, i);
        const auto expected = type == warmth ? std::tanh (u) : type == crunch ? juce::jlimit (-1.0, 1.0, u) : u / (0.4 + 0.7 * u * u);
        ASSERT_NEAR (out.getSample (0, i), expected, 1.0e-6) << "sample " << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i)) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Curves, SaturationSine, ::testing::Values (warmth, crunch, grit));

TEST_F (SaturationTest, OffOrNoneLeavesTheSignalBitForBit)
{
    for (auto [type, on] : { std::pair { warmth, false }, std::pair { crunch, false }, std::pair { grit, false }, std::pair { none, true } })
    {
        select (type, on);
        setDrive (warmth, 30.0f);
        setDrive (crunch, 30.0f);
        setDrive (grit, 15.0f);
        prepare();

        const auto input = test::makeNoise (2, 999, 2.0f);
        auto out = input;
        process (out, 0, 999);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (out.getReadPointer (ch), input.getReadPointer (ch), 999 * sizeof (float)), 0) << "type " << toChoiceIndex (type) << " on " << on;
    }
}

TEST_F (SaturationTest, OffTouchesNoSmootherAndResumesWhereItStood)
{
    select (crunch);
    prepare();

    select (crunch, false);
    setDrive (crunch, 12.0f);
    processConstant (0.1f, 0.1f, 10000, 512);
    // While off, process does not even hand the new drive to the smoother: the target stays at 1
    // although 12 dB is set. None with the switch on behaves differently and does follow targets.
    EXPECT_EQ (saturation.getDriveSmoother (crunch).getTargetValue(), 1.0f);
    EXPECT_FALSE (saturation.getDriveSmoother (crunch).isSmoothing());

    select (crunch);
    // The whole 4800-frame ramp is still ahead, as the 10000 frames spent off do not count towards
    // it.
    expectLinearRamp (crunchDrivePerFrame (6000, 512), 1.0f, gainOf (12.0f), 4800);
}

TEST_F (SaturationTest, PrepareStartsAtTheCurrentDriveWithoutARamp)
{
    select (crunch);
    setDrive (crunch, -6.0f);
    prepare();

    const auto drive = crunchDrivePerFrame (64, 64);
    for (auto g : drive)
        EXPECT_EQ (g, gainOf (-6.0f));
}

// A host rate and the frames that 50 ms takes at twice that rate: 0.05 x 88200 = 4410.
struct RampCase
{
    double hostRate;
    int rampFrames;
};

struct SaturationRamp : SaturationTest, ::testing::WithParamInterface<std::tuple<RampCase, int>>
{
};

TEST_P (SaturationRamp, ADriveChangeGlidesLinearlyOverFiftyMilliseconds)
{
    const auto [rate, blockSize] = GetParam();
    select (crunch);
    prepare (2.0 * rate.hostRate, 2 * blockSize);

    for (auto [fromDB, toDB] : { std::pair { 0.0f, 12.0f }, std::pair { 12.0f, -6.0f } })
    {
        // Read before the new drive reaches the smoother, so the second pass starts at the 12 dB
        // the first one settled on; fromDB only confirms this.
        const auto from = saturation.getDriveSmoother (crunch).getCurrentValue();
        setDrive (crunch, toDB);
        expectLinearRamp (crunchDrivePerFrame (rate.rampFrames + 500, blockSize), from, gainOf (toDB), rate.rampFrames);
        EXPECT_EQ (from, juce::Decibels::decibelsToGain (fromDB));
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks,
                          SaturationRamp,
                          ::testing::Combine (::testing::Values (RampCase { 44100.0, 4410 }, RampCase { 48000.0, 4800 }, RampCase { 96000.0, 9600 }),
                                              ::testing::Values (1, 37, 4096)));

TEST_F (SaturationTest, InactiveSmoothersKeepTheirPendingRamp)
{
    select (warmth);
    prepare();

    // Crunch is turned while Warmth plays: its target moves, its value stays.
    setDrive (crunch, 12.0f);
    processConstant (0.1f, 0.1f, 10000, 512);
    const auto& crunchDrive = saturation.getDriveSmoother (crunch);
    EXPECT_EQ (crunchDrive.getCurrentValue(), 1.0f);
    EXPECT_EQ (crunchDrive.getTargetValue(), gainOf (12.0f));

    select (crunch);
    // Selecting Crunch starts its pending ramp at the first step, so none of the 10000 Warmth
    // frames were spent on it.
    expectLinearRamp (crunchDrivePerFrame (6000, 512), 1.0f, gainOf (12.0f), 4800);
}

TEST_F (SaturationTest, NoneFollowsTargetsWithoutAdvancing)
{
    select (none);
    prepare();
    setDrive (warmth, 6.0f);
    // One block is enough to pass 6 dB on as the target. The value must stay at 1 even though 5000
    // frames are more than a whole 4800-frame ramp.
    processConstant (0.1f, 0.1f, 5000, 5000);

    const auto& warmthDrive = saturation.getDriveSmoother (warmth);
    EXPECT_EQ (warmthDrive.getTargetValue(), gainOf (6.0f));
    EXPECT_EQ (warmthDrive.getCurrentValue(), 1.0f);
    EXPECT_TRUE (warmthDrive.isSmoothing());
}

TEST_F (SaturationTest, AnEmptyBlockChangesOnlyTheTargets)
{
    select (grit);
    prepare();
    setDrive (grit, 15.0f);

    juce::AudioBuffer<float> empty (2, 0);
    // The 15 dB drive still has to reach the smoother as its target, though there is no frame to
    // take a step on.
    process (empty, 0, 0);

    const auto& drive = saturation.getDriveSmoother (grit);
    EXPECT_EQ (drive.getCurrentValue(), 1.0f);
    EXPECT_EQ (drive.getTargetValue(), gainOf (15.0f));
}

} // namespace brantel
