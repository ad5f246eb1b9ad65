/*
 * Checks a single equaliser band by measuring what it does to impulses, sines and noise: its shape
 * and gain, its cancellation by the inverse, its fades and glides, and the skipping of blocks at 0
 * dB. In these tests a band is set first, the filter is prepared with rate, block size and channel
 * count, and audio is then processed in place block by block. Changes to the band or its on state
 * are made between blocks, and the output shows how the filter moves to them. Where blocks may be
 * skipped, the filter reports after each one whether it passed through.
 */
#include "dsp/Eq.h"

#include "AllocationCounter.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace brantel
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    using foundation::equaliser::FilterType;

    // Type is the index of the parameter choice: 0 is a low shelf, 1 a bell and 2 a high shelf.
    Eq::Band makeBand (float freq, float q, float gainDB, int type)
    {
        return { freq, q, gainDB, foundation::equaliser::filterTypeFromChoice (type) };
    }

    // The band is set before the caller prepares the filter, so that processing starts at this
    // band instead of gliding to it.
    Eq makeEq (const Eq::Band& band, bool inverse)
    {
        Eq eq { inverse };
        eq.setBand (band);
        return eq;
    }

    void processInBlocks (Eq& eq, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::dsp::AudioBlock<float> whole { buffer };
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // The last block is cut to what is left: 32768 samples in blocks of 37 end with one of
            // 23.
            auto block = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (juce::jmin (blockSize, buffer.getNumSamples() - start)));
            eq.process (juce::dsp::ProcessContextReplacing<float> { block });
        }
    }

    /** Magnitude in dB of an impulse response at one frequency, by a direct DFT term. */
    double responseDB (const float* h, int length, double freq, double sampleRate)
    {
        // Sums h[n] * e^(-2 pi i f n / fs) without scaling, so an untouched unit impulse gives a
        // magnitude of 1, or 0 dB. The sum covers only the given length, so the response must have
        // died away by its end.
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += static_cast<double> (h[n]) * std::polar (1.0, -2.0 * pi * freq * n / sampleRate);
        return 20.0 * std::log10 (std::abs (sum));
    }
} // namespace

TEST (Eq, AppliesTheBandWithTheGainNegatedForTheInverse)
{
    const auto band = makeBand (2500.0f, 1.5f, 7.5f, 2);
    const auto forward = makeEq (band, false);
    const auto inverse = makeEq (band, true);

    // Only the gain changes sign for the inverse; frequency, Q and type must stay the same.
    EXPECT_EQ (forward.getAppliedBand(), band);
    auto negated = band;
    negated.gainDB = -7.5f;
    EXPECT_EQ (inverse.getAppliedBand(), negated);
}

TEST (Eq, EachBandTypeChoiceIsOneShape)
{
    EXPECT_EQ (foundation::equaliser::filterTypeFromChoice (0), FilterType::lowShelf);
    EXPECT_EQ (foundation::equaliser::filterTypeFromChoice (1), FilterType::bell);
    EXPECT_EQ (foundation::equaliser::filterTypeFromChoice (2), FilterType::highShelf);
    // Choices just outside the range on either side fall back to the low shelf.
    for (const auto outside : { -1, 3 })
        EXPECT_EQ (foundation::equaliser::filterTypeFromChoice (outside), FilterType::lowShelf) << outside;
}

// The parameters are the sample rate and the block size.
class EqPairTest : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (EqPairTest, BellFollowedByItsInverseIsFlat)
{
    const auto [rate, blockSize] = GetParam();
    const auto band = makeBand (1000.0f, 0.71f, 12.0f, 1);
    auto forward = makeEq (band, false);
    auto inverse = makeEq (band, true);
    for (auto* eq : { &forward, &inverse })
        eq->prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });

    // 32768 samples last 0.34 s even at 96 kHz, enough for this broad bell to ring out before the
    // response is measured.
    constexpr int length = 1 << 15;
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    processInBlocks (forward, impulse, blockSize);
    // The boost really happens, or flatness below would prove nothing.
    EXPECT_NEAR (responseDB (impulse.getReadPointer (0), length, 1000.0, rate), 12.0, 0.01);

    // The inverse filters the output of the forward band, so the buffer now holds the response of
    // the two in series.
    processInBlocks (inverse, impulse, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i <= 60; ++i)
        {
            // 61 frequencies at equal ratios from 20 Hz to 20 kHz: i = 30 gives about 632 Hz. The
            // highest stays below half of the lowest rate, 22050 Hz.
            const auto f = 20.0 * std::pow (1000.0, i / 60.0);
            EXPECT_NEAR (responseDB (impulse.getReadPointer (ch), length, f, rate), 0.0, 0.05) << f << " Hz";
        }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes,
                          EqPairTest,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1, 37, 4096)));

// The parameters are the band type choice and its frequency.
class EqUnityGainTest : public testing::TestWithParam<std::tuple<int, float>>
{
};

TEST_P (EqUnityGainTest, ZeroDecibelsPassesTheSignalUnchanged)
{
    const auto [type, freq] = GetParam();
    const auto band = makeBand (freq, 4.0f, 0.0f, type);
    const auto input = test::makeNoise (2, 8192);

    // Each direction starts from a fresh filter and a fresh copy of the input.
    for (const auto inverse : { false, true })
    {
        auto eq = makeEq (band, inverse);
        eq.prepare ({ 48000.0, 512, 2 });
        auto buffer = input;
        processInBlocks (eq, buffer, 512);
        // Only the 64-bit round trip and rounding in the filter remain: far below one float step.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1.0e-7f) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (TypesAndFrequencies,
                          EqUnityGainTest,
                          testing::Combine (testing::Values (0, 1, 2), testing::Values (30.0f, 800.0f, 5000.0f, 18000.0f)));

// The parameter is the block size, which sets how long the on/off fade lasts.
class EqOnOffTest : public testing::TestWithParam<int>
{
};

TEST_P (EqOnOffTest, TurningTheBandOffAndOnCrossFadesWithoutAClick)
{
    const auto blockSize = GetParam();
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.5f;
    auto band = makeBand (1000.0f, 0.71f, 12.0f, 1);
    auto eq = makeEq (band, false);
    eq.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });

    // Rounds 0.1 s up to whole blocks: 75 blocks of 64 make 4800 samples, 10 of 511 make 5110 and
    // 2 of 4096 make 8192. Each switch therefore falls exactly on a block start, as the equality
    // test in the loop needs.
    const auto blocks = (static_cast<int> (0.1 * rate) + blockSize - 1) / blockSize;
    const auto phase = blocks * blockSize;
    auto buffer = test::makeSine (2, 3 * phase, rate, 1000.0, amplitude);
    const auto input = buffer;
    juce::dsp::AudioBlock<float> whole { buffer };
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        if (start == phase || start == 2 * phase)
        {
            // Off at the first boundary, where start equals phase, and on again at the second.
            eq.setOn (start != phase);
        }
        // No shorter last block is needed, as the buffer is a whole number of blocks.
        auto block = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (blockSize));
        eq.process (juce::dsp::ProcessContextReplacing<float> { block });
    }

    // The band lifts the sine to 4x; between the two steady sines the fade adds at most 3 peaks / N
    // per sample to the sine's own slope of 4 peaks * 2 sin (pi f / fs).
    const auto sineStep = 4.0 * amplitude * 2.0 * std::sin (pi * 1000.0 / rate);
    // The 2 % is tolerance. With blocks of 64 the sine's step is about 0.262 and the fade adds
    // 0.023, so the bound is about 0.291; a hard switch near a peak would jump by far more.
    const auto bound = 1.02 * (sineStep + 3.0 * amplitude / blockSize);
    const auto* out = buffer.getReadPointer (0);
    auto largestJump = 0.0;
    // Starts one block before the first switch, which leaves out the filter's start-up but covers
    // both fades.
    for (int i = phase - blockSize; i < buffer.getNumSamples(); ++i)
        largestJump = std::max (largestJump, static_cast<double> (std::abs (out[i] - out[i - 1])));
    EXPECT_LT (largestJump, bound);

    // Off after its fade block: untouched; on again after its fade block: boosted.
    for (int i = phase + blockSize; i < 2 * phase; ++i)
        ASSERT_EQ (out[i], input.getSample (0, i));
    // Reads the last half phase, which begins after the fade back in. 12 dB is a factor of 3.98,
    // within the tolerance of 4.
    EXPECT_NEAR (test::rms (buffer, 1, 3 * phase - phase / 2, phase / 2) / test::rms (input, 1, 3 * phase - phase / 2, phase / 2), 4.0f, 0.05f);
}

// A short block, an odd one and a long one, since the fade takes one block and is steepest at 64.
INSTANTIATE_TEST_SUITE_P (BlockSizes, EqOnOffTest, testing::Values (64, 511, 4096));

TEST (Eq, GainChangeGlidesExponentiallyOverFiftyMilliseconds)
{
    constexpr double rate = 48000.0;
    // 48 samples are 1 ms, exactly one period of the 1 kHz sine, so the RMS of a window doesn't
    // depend on the phase.
    constexpr int blockSize = 48;
    auto band = makeBand (1000.0f, 0.71f, 0.0f, 1);
    auto eq = makeEq (band, false);
    eq.prepare ({ rate, blockSize, 2 });

    auto buffer = test::makeSine (2, 9600, rate, 1000.0, 0.25f);
    juce::dsp::AudioBlock<float> whole { buffer };
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // Block 50: the first 50 ms play at 0 dB, then the gain target jumps to 12 dB.
        if (start == 2400)
        {
            band.gainDB = 12.0f;
            eq.setBand (band);
        }
        auto block = whole.getSubBlock (static_cast<size_t> (start), blockSize);
        eq.process (juce::dsp::ProcessContextReplacing<float> { block });
    }

    // At the centre the bell's gain is its linear gain, which rises by equal ratios: 0 dB to 12 dB in a
    // straight line in dB over 2400 samples. Each 1 ms window (one sine period) is read at its middle.
    for (int window = 0; window < 60; ++window)
    {
        const auto start = 2400 + window * 48;
        // The position in the glide, from 0 to 1, at the window's middle. Window 25 gives 1224 /
        // 2400 = 0.51, so 6.12 dB is expected; from window 50 on the value is above 1 and the
        // expectation stays at 12 dB.
        const auto t = (window * 48 + 24) / 2400.0;
        const auto expectedDB = 12.0 * std::min (1.0, t);
        // A sine of peak 0.25 has an RMS of 0.25 / sqrt (2), which is the 0 dB reference.
        const auto measuredDB = 20.0 * std::log10 (test::rms (buffer, 0, start, 48) / (0.25 / std::sqrt (2.0)));
        EXPECT_NEAR (measuredDB, expectedDB, 0.35) << "window " << window;
    }
}

namespace
{
    /** The band a stretch of the signal is played with, from a time on: 0 dB settles, boosts glide in and out. */
    struct TimedBand
    {
        double fromSeconds;
        Eq::Band band;
    };

    // The entries must stay in ascending time, because playTimedBands applies them in order and
    // the last one reached wins. The gain target is 0 dB for about 1.0 of the 1.3 s.
    const TimedBand inertAndBack[] = {
        { 0.0, makeBand (1000.0f, 0.71f, 0.0f, 1) },
        { 0.1, makeBand (1000.0f, 0.71f, 6.0f, 1) },
        { 0.2, makeBand (1000.0f, 0.71f, 0.0f, 1) },
        { 0.4, makeBand (150.0f, 8.0f, 0.0f, 1) }, // gliding while inert
        { 0.5, makeBand (150.0f, 8.0f, 9.0f, 1) },
        { 0.6, makeBand (150.0f, 8.0f, 0.0f, 1) },
        { 0.9, makeBand (5000.0f, 4.0f, 0.0f, 2) }, // a change of shape at 0 dB fades between shapes
        { 1.0, makeBand (5000.0f, 4.0f, 12.0f, 2) },
        { 1.1, makeBand (5000.0f, 4.0f, 0.0f, 2) },
    };

    /** The noise through the timed bands in blocks; counts the blocks the band passed through. */
    juce::AudioBuffer<float> playTimedBands (bool inverse, bool skipInert, double rate, int blockSize, int& blocksPassed)
    {
        // Starting from the first entry means that the filter is prepared already settled at 0 dB.
        auto eq = makeEq (inertAndBack[0].band, inverse);
        eq.setSkipsInertBlocks (skipInert);
        eq.prepare ({ rate, static_cast<juce::uint32> (blockSize), 2 });

        // The fixed seed gives the skipping and the filtering run the same noise.
        auto buffer = test::makeNoise (2, static_cast<int> (1.3 * rate), 0.5f, 3);
        juce::dsp::AudioBlock<float> whole { buffer };
        blocksPassed = 0;
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // Every entry reached so far is set again before each block. No audio runs between
            // these calls, so the block is played with the last of them as its target.
            for (const auto& timed : inertAndBack)
                if (start >= static_cast<int> (timed.fromSeconds * rate))
                    eq.setBand (timed.band);

            auto block = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (juce::jmin (blockSize, buffer.getNumSamples() - start)));
            eq.process (juce::dsp::ProcessContextReplacing<float> { block });
            // The flag is only about the latest block, so it is added up block by block.
            blocksPassed += eq.passedLastBlockThrough() ? 1 : 0;
        }
        return buffer;
    }

    // The parameters are the sample rate and the block size.
    class EqInertTest : public testing::TestWithParam<std::tuple<double, int>>
    {
    };
} // namespace

TEST_P (EqInertTest, PassingAZeroDecibelBandThroughSoundsAsFilteringIt)
{
    const auto [rate, blockSize] = GetParam();
    for (const auto inverse : { false, true })
    {
        int passedWhenSkipping = 0, passedWhenFiltering = 0;
        const auto skipped = playTimedBands (inverse, true, rate, blockSize, passedWhenSkipping);
        const auto filtered = playTimedBands (inverse, false, rate, blockSize, passedWhenFiltering);

        // Most of the time the band sits at 0 dB, so most blocks should have been spared.
        EXPECT_EQ (passedWhenFiltering, 0);
        // A third is well below the share of time at 0 dB, which leaves room for glides and
        // ringing, during which the filter has to keep running.
        EXPECT_GT (passedWhenSkipping, skipped.getNumSamples() / blockSize / 3);

        // What the skip drops rings below silentState, far below a float step of this noise: at
        // most it tips a sample's rounding to the neighbouring float once filtering resumes.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < skipped.getNumSamples(); ++i)
            {
                const auto expected = filtered.getSample (ch, i);
                // The distance from the expected magnitude to the next larger float: about 3.0e-8
                // at 0.25. The tolerance thus scales with each sample instead of being one fixed
                // value.
                const auto floatStep = std::nextafter (std::abs (expected), std::numeric_limits<float>::infinity()) - std::abs (expected);
                ASSERT_LE (std::abs (skipped.getSample (ch, i) - expected), floatStep) << (inverse ? "inverse" : "forward") << ", sample " << i;
            }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes,
                          EqInertTest,
                          testing::Combine (testing::Values (44100.0, 48000.0, 96000.0), testing::Values (1, 37, 512, 4096)));

TEST (Eq, FiltersWhileABoostGlidesOrRingsAndPassesThroughOnceSettledAtZeroDecibels)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    auto band = makeBand (100.0f, 8.0f, 0.0f, 1);
    auto eq = makeEq (band, false);
    eq.prepare ({ rate, blockSize, 2 });
    auto buffer = test::makeNoise (2, blockSize);
    juce::dsp::AudioBlock<float> block { buffer };
    // Filters the same buffer again and again in place and tells whether the last of the blocks
    // passed through. The sound itself isn't checked here, so it doesn't matter that boosts pile
    // up in the buffer.
    const auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            eq.process (juce::dsp::ProcessContextReplacing<float> { block });
        return eq.passedLastBlockThrough();
    };

    // Prepared at 0 dB with nothing ringing, the band may be skipped from the very first block.
    EXPECT_TRUE (play (1));
    band.gainDB = 6.0f;
    eq.setBand (band);
    // The glide has only just begun, so the first block after the change already has to be
    // filtered.
    EXPECT_FALSE (play (1));
    // By now the 50 ms glide, 5 blocks of 480, is over; a steady 6 dB still has to be filtered.
    EXPECT_FALSE (play (10));
    band.gainDB = 0.0f;
    eq.setBand (band);
    // The glide lasts 5 blocks; a narrow 100 Hz bell then rings on for a while.
    EXPECT_FALSE (play (6));
    // 200 blocks are 2 s, by which time the ringing has decayed far enough for skipping to resume.
    EXPECT_TRUE (play (200));

    // A change of shape alone, still at 0 dB, costs one filtered block for the fade between
    // shapes; the next one passes through again.
    band.type = FilterType::lowShelf;
    eq.setBand (band);
    EXPECT_FALSE (play (1));
    EXPECT_TRUE (play (1));
}

// Three channels leave one over when channels are handled in pairs. It has to get the same
// filtering as the others.
TEST (Eq, OddChannelCountsFilterTheLastChannelAlone)
{
    auto eq = makeEq (makeBand (3000.0f, 2.0f, 9.0f, 0), false);
    eq.prepare ({ 44100.0, 300, 3 });

    auto buffer = test::makeNoise (3, 3000);
    // Channel 2 gets the same input as channel 0, so their outputs must match bit for bit.
    buffer.copyFrom (2, 0, buffer, 0, 0, 3000);
    const auto input = buffer;
    processInBlocks (eq, buffer, 300);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (buffer.getSample (2, i), buffer.getSample (0, i));
    // Shows that the shelf changed the level of the last channel; two untouched channels would
    // also have matched.
    EXPECT_GT (std::abs (test::rms (buffer, 2, 0, 3000) - test::rms (input, 2, 0, 3000)), 0.01f);
}

TEST (Eq, ProcessDoesNotAllocate)
{
    Eq::Band band;
    auto eq = makeEq (band, true);
    eq.prepare ({ 48000.0, 512, 2 });
    auto buffer = test::makeNoise (2, 512);
    juce::dsp::AudioBlock<float> block { buffer };

    // Only the processing is counted, as the audio thread would run it.
    size_t allocations = 0;
    // The counter lives only inside this call, so allocations made between the blocks stay out of
    // the total.
    const auto processCounted = [&]
    {
        test::ScopedAllocationCounter counter;
        eq.process (juce::dsp::ProcessContextReplacing<float> { block });
        allocations += counter.count();
    };
    processCounted();
    // Gain and shape change together, so the next block has to do the work of a transition without
    // allocating.
    band.gainDB = 6.0f;
    band.type = FilterType::highShelf;
    eq.setBand (band);
    processCounted();
    // The first block after this fades the band out; the second runs with it fully off.
    eq.setOn (false);
    processCounted();
    processCounted();
    EXPECT_EQ (allocations, 0u);
}

} // namespace brantel
