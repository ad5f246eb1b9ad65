/*
 * Measures the gain HarmonicTrim applies by feeding it a constant 1, so the output is the gain
 * itself, frame by frame. A test picks a saturation type and amount with setUp, calls prepare,
 * then reads gains with gainPerFrame and compares them with a settled value or, through
 * expectGlide, with a straight ramp. The trim object keeps its gain between calls, so consecutive
 * gainPerFrame calls continue one stream and a later glide starts where the earlier one ended.
 */
#include "dsp/HarmonicTrim.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brantel
{
namespace
{
    constexpr double oversampledRate = 96000.0;
    // 50 ms at the oversampled rate: 0.05 x 96000 = 4800 frames.
    constexpr int rampFrames = 4800;

    struct HarmonicTrimTest : ::testing::Test
    {
        HarmonicTrim trim;
        // The trim in decibels from the latest setUp. That method is not googletest's SetUp, so a
        // test has to call it itself before this value means anything.
        float trimDB = 0.0f;

        /** The type is the saturation choice's position (0 none, 1 Warmth, 2 Crunch, 3 Grit). */
        void setUp (int type, float amountDB, bool autoGain = true, bool harmonics = true)
        {
            trimDB = HarmonicTrim::trimDecibelsFor (saturatorKindFromChoice (type), amountDB);
            trim.setEnabled (autoGain && harmonics);
            trim.setTarget (trimDB);
        }

        /** A unit DC input on both channels comes out as the gain applied to each frame. */
        std::vector<float> gainPerFrame (int numFrames, int blockSize)
        {
            juce::AudioBuffer<float> buffer (2, numFrames);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, numFrames);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 1.0f, numFrames);

            juce::dsp::AudioBlock<float> block { buffer };
            for (int start = 0; start < numFrames; start += blockSize)
            {
                auto sub = block.getSubBlock (size_t (start), size_t (juce::jmin (blockSize, numFrames - start)));
                trim.process (juce::dsp::ProcessContextReplacing<float> { sub });
            }

            std::vector<float> gains (buffer.getReadPointer (0), buffer.getReadPointer (0) + numFrames);
            for (int i = 0; i < numFrames; ++i)
                EXPECT_EQ (buffer.getSample (1, i), gains[size_t (i)]);
            return gains;
        }

        // Checks a ramp that steps before each frame, so frame i holds from + step x (i + 1).
        // Going from 0 to 0.1, frame 0 is 0.1 / 4800 and frame 2400 is 0.1 x 2401 / 4800, about
        // 0.05002. From frame 4799 on the gain must equal the target exactly.
        static void expectGlide (const std::vector<float>& gains, float from, float to)
        {
            const auto step = (to - from) / float (rampFrames);
            for (int i : { 0, rampFrames / 4, rampFrames / 2, rampFrames - 2 })
                EXPECT_NEAR (gains[size_t (i)], from + step * float (i + 1), 1.0e-4f) << "frame " << i;
            for (size_t i = rampFrames - 1; i < gains.size(); ++i)
                ASSERT_EQ (gains[i], to) << "frame " << i;
        }
    };

    struct TrimLevel
    {
        int type;
        float amountDB, trimDB;
    };

    struct HarmonicTrimLevel : HarmonicTrimTest, ::testing::WithParamInterface<TrimLevel>
    {
    };
} // namespace

TEST_P (HarmonicTrimLevel, SettlesAtTheTrimOfTheActiveAmount)
{
    const auto level = GetParam();
    setUp (level.type, level.amountDB);
    trim.prepare ({ oversampledRate, 1024, 2 });

    EXPECT_NEAR (trimDB, level.trimDB, 1.0e-3f);
    // The ramp takes 4800 frames, so the last of 4900 is past it and shows the settled gain.
    const auto gains = gainPerFrame (rampFrames + 100, 1024);
    EXPECT_NEAR (gains.back(), std::pow (10.0f, level.trimDB / 20.0f), 2.0e-4f);
}

// The Warmth rows lie on one line: 6 dB at -6 falling to -20 dB at 30 is 26 / 36 dB per dB, so an
// amount of 0 gives 6 - 6 x 26 / 36 = 1.667. The Grit rows fall by 17 / 21 per dB, which gives
// -4.857 at 0.
INSTANTIATE_TEST_SUITE_P (Table,
                          HarmonicTrimLevel,
                          ::testing::Values (TrimLevel { 1, 0.0f, 1.667f },
                                             TrimLevel { 1, -6.0f, 6.0f },
                                             TrimLevel { 1, 30.0f, -20.0f },
                                             TrimLevel { 2, 12.0f, -7.0f },
                                             TrimLevel { 2, 30.0f, -20.0f },
                                             TrimLevel { 3, 0.0f, -4.857f },
                                             TrimLevel { 3, 15.0f, -17.0f },
                                             TrimLevel { 3, -6.0f, 0.0f },
                                             TrimLevel { 0, 0.0f, 0.0f }));

TEST_F (HarmonicTrimTest, FadesInFromSilenceOnTheFirstActiveBlock)
{
    setUp (2, 30.0f);
    trim.prepare ({ oversampledRate, 37, 2 });
    // 37 does not divide 4800, so the ramp ends inside the 130th block and has to carry on
    // smoothly over the block edges before it.
    expectGlide (gainPerFrame (rampFrames + 300, 37), 0.0f, juce::Decibels::decibelsToGain (-20.0f));
}

TEST_F (HarmonicTrimTest, AChangeGlidesOverFiftyMilliseconds)
{
    setUp (2, 12.0f);
    trim.prepare ({ oversampledRate, 512, 2 });
    const auto settled = gainPerFrame (rampFrames, 512).back();

    // A new amount, then a new type: each ramps from where the last left off.
    setUp (2, 30.0f);
    expectGlide (gainPerFrame (rampFrames + 300, 512), settled, juce::Decibels::decibelsToGain (-20.0f));

    // None has a trim of 0 dB, so the gain must glide to 1 rather than jump there.
    setUp (0, 30.0f);
    expectGlide (gainPerFrame (rampFrames + 300, 512), juce::Decibels::decibelsToGain (-20.0f), 1.0f);
}

TEST_F (HarmonicTrimTest, OffPassesBitForBitAndResumesFromTheLastGain)
{
    setUp (3, 15.0f);
    trim.prepare ({ oversampledRate, 4096, 2 });
    const auto settled = gainPerFrame (rampFrames, 4096).back();

    for (auto [autoGain, harmonics] : { std::pair { false, true }, std::pair { true, false }, std::pair { false, false } })
    {
        // The target moves to -20 dB while the trim is off. These passes may neither advance nor
        // replace the gain, or the glide at the end would not start from settled.
        setUp (1, 30.0f, autoGain, harmonics);
        const auto input = test::makeNoise (2, 4096, 2.0f);
        auto out = input;
        juce::dsp::AudioBlock<float> block { out };
        trim.process (juce::dsp::ProcessContextReplacing<float> { block });
        // Comparing bytes also tells 0 from -0, which a float comparison treats as equal.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (out.getReadPointer (ch), input.getReadPointer (ch), 4096 * sizeof (float)), 0);
    }

    setUp (3, 0.0f);
    expectGlide (gainPerFrame (rampFrames + 10, 4096), settled, juce::Decibels::decibelsToGain (trimDB));
}

TEST_F (HarmonicTrimTest, ResetSnapsToTheTarget)
{
    setUp (2, 12.0f);
    trim.prepare ({ oversampledRate, 512, 2 });
    // Leaves the ramp 100 frames in, about 1/48 of the way; without the reset the frames below
    // would go on climbing.
    gainPerFrame (100, 100);
    trim.reset();
    for (auto g : gainPerFrame (64, 64))
        EXPECT_EQ (g, juce::Decibels::decibelsToGain (-7.0f));
}

} // namespace brantel
