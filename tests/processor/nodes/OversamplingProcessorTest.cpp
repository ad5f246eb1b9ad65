/*
 * Tests the oversampled saturation stage alone and then inside the whole plug-in. With its effects
 * off, the stage must act as a pure delay of the latency it reports, which makes a delayed copy of
 * the input the yardstick for several tests. Others check that block size does not alter the
 * sound, that processing allocates nothing and that folded harmonics stay low. The plug-in tests
 * then confirm that the same latency reaches the host and aligns the dry path.
 */
#include "processor/nodes/OversamplingProcessor.h"

#include "AllocationCounter.h"
#include "dsp/SimdKernels.h"
#include "TestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

namespace brantel
{
namespace
{
    void setHeavySettings (PluginParameterState& params)
    {
        test::setParam (*params.harmonicOnOff, 1.0f);
        test::setParam (*params.saturationType, 1.0f);
        test::setParam (*params.warmthSaturator, 12.0f);
        test::setParam (*params.autoGainOnOff, 1.0f);
    }

    /** Largest difference between output[n] and input[n - delay] over [start, end). */
    float maxErrorAgainstDelayed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int delay, int start, int end)
    {
        // The start must be at least the delay, or the input would be read before its first
        // sample. Both buffers need two channels.
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = start; n < end; ++n)
                worst = juce::jmax (worst, std::abs (output.getSample (ch, n) - input.getSample (ch, n - delay)));
        return worst;
    }

    struct OversamplingNode : ::testing::TestWithParam<double>
    {
        // Must stay above the node, which is constructed from it. GoogleTest makes a new fixture
        // for each test and rate, so settings do not carry over.
        PluginParameterState params;
        OversamplingProcessor node { params };
    };
} // namespace

TEST_P (OversamplingNode, OffIsTheTwoFiltersAndTheReportedDelay)
{
    const auto rate = GetParam();
    node.prepareToPlay (rate, 512);
    const auto latency = node.getLatencySamples();
    ASSERT_GT (latency, 0);

    const auto input = test::makeSine (2, int (rate / 2), rate, 1000.0, 0.5f);
    const auto output = test::processInBlocks (node, input, 512);

    // Rules out a plain bypass: samples that went through the filters cannot all match the input
    // bit for bit.
    EXPECT_NE (std::memcmp (input.getReadPointer (0), output.getReadPointer (0), sizeof (float) * size_t (input.getNumSamples())), 0);
    // Skips the filters' start-up, and keeps the delayed index above zero even for the check with
    // one extra sample of delay.
    const auto settled = latency + 2048;
    const auto end = input.getNumSamples();
    EXPECT_LT (maxErrorAgainstDelayed (input, output, latency, settled, end), 2.0e-4f);
    // A one-sample slip of a 1 kHz sine at these rates is an error above 0.03.
    EXPECT_GT (maxErrorAgainstDelayed (input, output, latency - 1, settled, end), 0.03f);
    // Trying both neighbours catches a latency reported one sample short or long. The margin is
    // tightest at 96 kHz, where the sine moves by at most 0.5 * 2 pi * 1000 / 96000, about 0.033,
    // per sample.
    EXPECT_GT (maxErrorAgainstDelayed (input, output, latency + 1, settled, end), 0.03f);
}

TEST_P (OversamplingNode, LatencyIsWholeAndDoesNotDependOnTheSettings)
{
    node.prepareToPlay (GetParam(), 4096);
    const auto latency = node.getLatencySamples();
    // Comparing as float makes a fractional filter delay fail here instead of being rounded away.
    EXPECT_EQ (float (latency), node.getOversampler().getLatencyInSamples());

    // Changed after the first reading; the second follows both a new prepare and a processed
    // block, so neither may move the latency.
    setHeavySettings (params);
    node.prepareToPlay (GetParam(), 4096);
    auto buffer = test::makeNoise (2, 4096);
    test::processInBlocks (node, buffer, 4096);
    EXPECT_EQ (node.getLatencySamples(), latency);
}

TEST_P (OversamplingNode, TrimFadeLastsFiftyMillisecondsOfHostTime)
{
    // Type "None" with the trim on: the only change to a DC input is the trim fading in.
    const auto rate = GetParam();
    test::setParam (*params.harmonicOnOff, 1.0f);
    test::setParam (*params.autoGainOnOff, 1.0f);
    node.prepareToPlay (rate, 256);
    const auto latency = node.getLatencySamples();

    juce::AudioBuffer<float> input (2, int (rate / 5));
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.5f, input.getNumSamples());
    const auto output = test::processInBlocks (node, input, 256);

    // The ramp starts when the up-sampled block does, ahead of the filtered step; its slope
    // and its end tell its length.
    const auto rampSamples = int (0.05 * rate);
    // At 48 kHz the ramp is 2400 samples, read 600 and 1800 samples past the latency. Half of a
    // linear rise to 0.5 lies between them, hence 0.25.
    const auto quarter = latency + rampSamples / 4, threeQuarters = latency + 3 * rampSamples / 4;
    EXPECT_NEAR (output.getSample (0, threeQuarters) - output.getSample (0, quarter), 0.25f, 1.0e-3f);
    // At 48 kHz, 50 samples before the end a linear ramp is still 0.5 * 50 / 2400, about 0.01,
    // short of its goal, so a fade that ends early fails.
    EXPECT_LT (output.getSample (0, latency + rampSamples - 50), 0.5f - 1.0e-3f);
    EXPECT_NEAR (output.getSample (1, latency + rampSamples + 50), 0.5f, 1.0e-4f);
}

TEST_P (OversamplingNode, OutputDoesNotDependOnTheBlockSize)
{
    const auto rate = GetParam();
    setHeavySettings (params);
    const auto input = test::makeNoise (2, 20000, 0.7f);

    node.prepareToPlay (rate, 4096);
    const auto reference = test::processInBlocks (node, input, 4096);

    // The last case sends blocks eight times larger than the node was prepared for.
    for (const auto [blockSize, preparedSize] : { std::pair { 1, 4096 }, { 37, 4096 }, { 512, 4096 }, { 4096, 512 } })
    {
        // Each case gets fresh parameters and a fresh node, so its filters and ramps start from
        // the same state as the reference did.
        PluginParameterState otherParams;
        setHeavySettings (otherParams);
        OversamplingProcessor other { otherParams };
        other.prepareToPlay (rate, preparedSize);
        const auto output = test::processInBlocks (other, input, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < input.getNumSamples(); ++n)
                ASSERT_NEAR (output.getSample (ch, n), reference.getSample (ch, n), 1.0e-6f) << "block " << blockSize << " sample " << n;
    }
}

TEST_P (OversamplingNode, ProcessesWithoutAllocating)
{
    setHeavySettings (params);
    node.prepareToPlay (GetParam(), 4096);
    auto buffer = test::makeNoise (2, 4096);
    juce::MidiBuffer midi;

    // Starts after the preparation and the buffers, whose allocations are allowed.
    test::ScopedAllocationCounter counter;
    // Going down to one sample and back up would expose a node that resizes its storage when the
    // block size changes.
    for (int blockSize : { 4096, 1, 333, 4096 })
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, blockSize);
        node.processBlock (block, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Rates, OversamplingNode, ::testing::Values (44100.0, 48000.0, 96000.0));

namespace
{
    /** Level of one exact DFT bin of channel 0 over [start, start + length), as an amplitude. */
    double binAmplitude (const juce::AudioBuffer<float>& buffer, int start, int length, int bin)
    {
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += static_cast<double> (buffer.getSample (0, start + n)) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * bin * n / length);
        // A sine of amplitude A on an exact bin sums to A * length / 2, so this scaling returns A.
        // It does not hold for bin 0 or the Nyquist bin, where the sum is twice as large.
        return 2.0 * std::abs (sum) / length;
    }

    struct AliasingCase
    {
        simd::InstructionSet set;
        double rate;
    };

    // GoogleTest finds this by its name and argument type, and uses it to print the case in its
    // messages.
    void PrintTo (const AliasingCase& c, std::ostream* os)
    {
        *os << (c.set == simd::InstructionSet::sse2 ? "SSE2" : "AVX2+FMA") << " at " << c.rate << " Hz";
    }

    struct OversamplingAliasing : ::testing::TestWithParam<AliasingCase>
    {
    };
} // namespace

// The 3rd harmonic of 10 kHz lies above the host's Nyquist frequency; what the down filter lets
// through folds back to rate - 30 kHz. A sine on an exact bin of the window puts both on bins,
// so the measurement sees no leakage at all.
TEST_P (OversamplingAliasing, FoldedThirdHarmonicOfTenKilohertzStaysBelowMinus110dBc)
{
    const auto [set, rate] = GetParam();
    // The chosen kernels are shared beyond this node, so the earlier choice is kept and put back
    // after rendering.
    const auto before = simd::activeKernels().set;
    if (! simd::useInstructionSet (set))
        GTEST_SKIP() << "this processor has no AVX2 with FMA";

    PluginParameterState params;
    test::setParam (*params.harmonicOnOff, 1.0f);
    test::setParam (*params.saturationType, 1.0f);
    test::setParam (*params.warmthSaturator, 0.0f);
    OversamplingProcessor node { params };
    node.setPlayConfigDetails (2, 2, rate, 512);
    node.prepareToPlay (rate, 512);

    constexpr int length = 1 << 15;
    // At 48 kHz this is 6826.67 rounded to 6827, which makes the sine about 10000.5 Hz, a whole
    // number of cycles in the window.
    const auto bin = static_cast<int> (std::round (10000.0 * length / rate));
    // The extra 4096 samples come first and are left out of the measurement, so the start-up does
    // not smear the spectrum.
    const auto input = test::makeSine (2, length + 4096, rate, bin * rate / length, 0.5f);
    auto output = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, juce::jmin (512, output.getNumSamples() - start));
        node.processBlock (view, midi);
    }
    simd::useInstructionSet (before);

    const auto fundamental = binAmplitude (output, 4096, length, bin);
    // The third harmonic folds about the sample rate: at 48 kHz, 32768 - 3 * 6827 = bin 12287,
    // close to 18 kHz.
    const auto folded = binAmplitude (output, 4096, length, length - 3 * bin);
    // Guards the ratio below, which would mean little if the output were nearly silent.
    EXPECT_GT (fundamental, 0.3);
    // -110 dB is a ratio of about 3.2e-6. The -300 is the floor returned for a ratio of zero, in
    // place of minus infinity.
    EXPECT_LE (juce::Decibels::gainToDecibels (folded / fundamental, -300.0), -110.0);
}

INSTANTIATE_TEST_SUITE_P (SetsAndRates, OversamplingAliasing,
                          ::testing::Values (AliasingCase { simd::InstructionSet::sse2, 44100.0 }, AliasingCase { simd::InstructionSet::sse2, 48000.0 },
                                             AliasingCase { simd::InstructionSet::avx2Fma, 44100.0 }, AliasingCase { simd::InstructionSet::avx2Fma, 48000.0 }));

TEST (OversamplingProcessor, PassesAudioUnchangedBeforePrepare)
{
    PluginParameterState params;
    // Settings that would change the sound if applied, so a bit-exact copy shows that they have no
    // effect before prepare.
    setHeavySettings (params);
    OversamplingProcessor node { params };
    const auto input = test::makeNoise (2, 300);
    const auto output = test::processInBlocks (node, input, 300);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (output.getReadPointer (ch), input.getReadPointer (ch), 300 * sizeof (float)), 0);
}

namespace
{
    struct WholeProcessor : ::testing::Test
    {
        static constexpr double rate = 48000.0;
        static constexpr int blockSize = 512;

        PluginProcessor processor;

        const OversamplingProcessor& node()
        {
            // The cast is unchecked: the saturation stage must hold an OversamplingProcessor, and
            // putting another type there means changing this line.
            return *static_cast<OversamplingProcessor*> (processor.getEngine().getStages().getNode (StageGraph::Stage::saturation)->getProcessor());
        }
    };
} // namespace

TEST_F (WholeProcessor, ReportsTheOversamplersLatency)
{
    processor.prepareToPlay (rate, blockSize);
    auto buffer = test::makeNoise (2, blockSize);
    test::processInBlocks (processor, buffer, blockSize);

    const auto expected = int (node().getOversampler().getLatencyInSamples());
    EXPECT_GT (expected, 0);
    EXPECT_EQ (node().getLatencySamples(), expected);
    // The plug-in's total equals this one stage's delay, so another stage that adds latency would
    // fail here.
    EXPECT_EQ (processor.getLatencySamples(), expected);
}

TEST_F (WholeProcessor, DryPathLinesUpWithTheWetPath)
{
    // An equal mix makes misalignment visible: one sample of slip between the paths would put up
    // to about 0.03 of error on the sum, far above the limit below.
    test::setParam (*processor.getParams().dryWet, 0.5f);
    processor.prepareToPlay (rate, blockSize);

    const auto input = test::makeSine (2, int (rate), rate, 1000.0, 0.5f);
    const auto output = test::processInBlocks (processor, input, blockSize);
    const auto latency = processor.getLatencySamples();
    ASSERT_GT (latency, 0);

    // Past the output fade-in and the mixer's ramps, about 100 ms.
    const auto start = int (0.1 * rate);
    // These 43200 samples hold 900 whole cycles of 48 samples, so the delay does not change the
    // level measured over the window.
    const auto length = input.getNumSamples() - start;
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (juce::Decibels::gainToDecibels (test::rms (output, ch, start, length) / test::rms (input, ch, start, length)), 0.0f, 0.01f);
    // The level alone cannot show a delay common to both paths; this ties the mixed signal to the
    // latency reported to the host.
    EXPECT_LT (maxErrorAgainstDelayed (input, output, latency, start, input.getNumSamples()), 2.0e-4f);
}

TEST_F (WholeProcessor, ProcessesWithoutAllocating)
{
    setHeavySettings (processor.getParams());
    processor.prepareToPlay (rate, blockSize);
    auto buffer = test::makeNoise (2, blockSize);
    juce::MidiBuffer midi;
    // One block runs before counting, so the test covers steady running and not what the first
    // block may set up.
    processor.processBlock (buffer, midi);

    test::ScopedAllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
}

} // namespace brantel
