/*
 * Checks how an equaliser band behaves while its settings change: type and on/off switches must
 * fade without a jump, frequency, Q and gain must glide, and processing must not allocate.
 * Expected values come from design::calculate, used as a steady gain at one frequency, as a filter
 * redesigned for every sample, or as a fixed filter at the target. The tests rely on settings made
 * before prepare being in force from the first sample, while later ones start a ramp or fade, so
 * the order of setters and prepare decides what is measured.
 */
#include "foundation/dsp/EqBand.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>
#include <vector>

namespace brantel::foundation::equaliser
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double rate = 48000.0;
    constexpr double sineHz = 1000.0;
    constexpr double amplitude = 0.5;

    struct Setting
    {
        FilterType type;
        bool on;
    };

    struct SwitchCase
    {
        const char* name;
        Setting from, to;
    };

    // The first three cases change the type of a running band; the last two keep the type and only
    // switch the band off or on.
    const SwitchCase switchCases[] = {
        { "BellToHighShelf", { FilterType::bell, true }, { FilterType::highShelf, true } },
        { "HighShelfToLowShelf", { FilterType::highShelf, true }, { FilterType::lowShelf, true } },
        { "LowShelfToBell", { FilterType::lowShelf, true }, { FilterType::bell, true } },
        { "BellOff", { FilterType::bell, true }, { FilterType::bell, false } },
        { "BellOn", { FilterType::bell, false }, { FilterType::bell, true } },
    };

    void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }

    /** Steady-state gain of the band at the test sine. */
    double steadyGain (Setting s, double freq, double q, double gain)
    {
        // A band that is off passes its input through, which is a gain of 1.
        if (! s.on)
            return 1.0;
        const auto c = design::calculate (s.type, freq, q, gain, rate);
        // One sample of delay at the test frequency, as a point on the unit circle. Putting it
        // into the transfer function, whose a0 is normalised to 1, gives the complex gain there.
        const auto z1 = std::polar (1.0, -2.0 * pi * sineHz / rate);
        return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1));
    }

    void apply (EqBand& band, Setting s)
    {
        band.setFilterType (s.type);
        band.setOn (s.on);
    }

    /** Runs a 1 kHz sine through the band in blocks, applying the new setting at startOfChange. */
    std::vector<double> runSine (EqBand& band, int blockSize, int numSamples, int startOfChange, Setting to)
    {
        std::vector<DoubleVec> block (static_cast<size_t> (blockSize));
        DoubleVec* channels[] = { block.data() };
        std::vector<double> out;
        // store_aligned needs a 16-byte aligned target.
        alignas (16) double lanes[2];
        for (int start = 0; start < numSamples; start += blockSize)
        {
            // Only block starts are compared, so startOfChange has to be a multiple of blockSize
            // or the new setting is never applied.
            if (start == startOfChange)
                apply (band, to);
            for (int i = 0; i < blockSize; ++i)
                // A crest at the change makes any unfaded switch as loud as it can be.
                block[static_cast<size_t> (i)] = DoubleVec (amplitude * std::cos (2.0 * pi * sineHz * (start + i - startOfChange) / rate));
            band.process (channels, 1, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                block[static_cast<size_t> (i)].store_aligned (lanes);
                out.push_back (lanes[0]);
            }
        }
        return out;
    }
} // namespace

class EqBandSwitchTest : public testing::TestWithParam<std::tuple<SwitchCase, int>>
{
};

TEST_P (EqBandSwitchTest, TypeAndOnChangesCrossFadeWithoutAClick)
{
    const auto [sc, blockSize] = GetParam();
    const auto q = 0.71;
    const auto gain = 4.0;

    EqBand band;
    band.setCutoffFrequency (sineHz);
    band.setQValue (q);
    band.setGain (gain);
    apply (band, sc.from);
    // Comes after the starting setting is applied, so the band begins there instead of fading
    // towards it.
    band.prepare (rate, blockSize, 1);

    // At least 0.1 s, or 4800 samples, rounded up to whole blocks so that the change lands on a
    // block start. With blocks of 511 this gives 10 blocks and a change at sample 5110.
    const auto settleBlocks = (static_cast<int> (0.1 * rate) + blockSize - 1) / blockSize;
    const auto startOfChange = settleBlocks * blockSize;
    // One block for the fade, then as long again as before for the new filter to settle.
    const auto out = runSine (band, blockSize, startOfChange + (settleBlocks + 1) * blockSize, startOfChange, sc.to);

    // A sine of peak p moves at most p * 2 sin (pi f / fs) per sample. During the fade the mix of two
    // such sines adds (difference of the two) / N per sample, a small share for these block sizes;
    // a hard switch to a fresh filter state would jump by a large fraction of the peak instead.
    const auto peak = amplitude * std::max (steadyGain (sc.from, sineHz, q, gain), steadyGain (sc.to, sineHz, q, gain));
    const auto sineStep = peak * 2.0 * std::sin (pi * sineHz / rate);
    // Two sines of at most this peak differ by at most twice the peak, and the fade spreads that
    // over one block. With blocks of 64 it adds 0.031 of the peak per sample to the sine's own
    // 0.131.
    const auto fadeStep = 2.0 * peak / blockSize;
    auto largestJump = 0.0;
    // Starts a block early so that the step from the last old sample to the first faded one is
    // included.
    for (size_t i = static_cast<size_t> (startOfChange - blockSize); i < out.size(); ++i)
        largestJump = std::max (largestJump, std::abs (out[i] - out[i - 1]));
    EXPECT_LT (largestJump, 1.02 * (sineStep + fadeStep));

    // After the fade block, the output is the new setting's steady sine.
    const auto tailStart = out.size() - static_cast<size_t> (blockSize / 2);
    auto tailPeak = 0.0;
    for (auto i = tailStart; i < out.size(); ++i)
        tailPeak = std::max (tailPeak, std::abs (out[i]));
    // The sine has 48 samples per period, so the highest sample may miss the true crest by up to
    // half a sample, about 0.2 %. For a bell with gain 4 the peak is 2 and the shortfall at most
    // 0.0043, inside the tolerance.
    if (blockSize >= 100)
        EXPECT_NEAR (tailPeak, amplitude * steadyGain (sc.to, sineHz, q, gain), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Switches,
                          EqBandSwitchTest,
                          testing::Combine (testing::ValuesIn (switchCases), testing::Values (64, 511, 4096)),
                          [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_" + std::to_string (std::get<1> (info.param)); });

class EqBandGlideTest : public testing::TestWithParam<int>
{
};

TEST_P (EqBandGlideTest, FrequencyQAndGainGlideExponentiallyOverFiftyMilliseconds)
{
    const auto blockSize = GetParam();
    EqBand band;
    // Prepared before the setters, so the values glide from the band's defaults of 1000 Hz, Q 0.71
    // and gain 1. The targets are 2, 4 and 0.25 times those.
    band.prepare (rate, blockSize, 1);
    band.setCutoffFrequency (2000.0);
    band.setQValue (2.84);
    band.setGain (0.25);

    const auto rampSamples = static_cast<int> (0.05 * rate);
    std::vector<DoubleVec> block (static_cast<size_t> (blockSize), DoubleVec (0.0));
    DoubleVec* channels[] = { block.data() };
    // Runs past the end of the ramp, so the clamped progress also checks that the values stay on
    // their targets.
    for (int done = 0; done < rampSamples + blockSize; done += blockSize)
    {
        // Each value travels by equal ratios: after n samples, start * (target / start)^(n / ramp).
        const auto progress = std::min (1.0, done / static_cast<double> (rampSamples));
        // Read before the block is processed, so it shows the state after "done" samples. With
        // blocks of 480 the second pass has progress 480 / 2400 = 0.2 and expects 1000 * 2^0.2,
        // about 1148.7 Hz.
        EXPECT_NEAR (band.getFrequencySmoother().getCurrentValue(), 1000.0 * std::pow (2.0, progress), 1.0e-6);
        EXPECT_NEAR (band.getQSmoother().getCurrentValue(), 0.71 * std::pow (4.0, progress), 1.0e-9);
        EXPECT_NEAR (band.getGainSmoother().getCurrentValue(), std::pow (0.25, progress), 1.0e-9);
        band.process (channels, 1, blockSize);
    }
    EXPECT_FALSE (band.getGainSmoother().isSmoothing());
    // Exact equality: the glide must land on the target itself, without leftover rounding from the
    // repeated multiplication.
    EXPECT_EQ (band.getFrequencySmoother().getCurrentValue(), 2000.0);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, EqBandGlideTest, testing::Values (1, 37, 480, 4096));

TEST (EqBand, OffForTwoBlocksLeavesTheSignalUntouched)
{
    EqBand band;
    band.setGain (4.0);
    band.setOn (false);
    // Switched off beforehand, so there is no fade-out in the first block. The gain of 4 would
    // make any filtering obvious.
    band.prepare (rate, 256, 1);

    std::vector<DoubleVec> block (256);
    // The lanes carry different signals, so swapping or mixing them would be noticed.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = DoubleVec { std::sin (0.1 * static_cast<double> (i)), -0.3 };
    // A copy is needed because process overwrites the block in place.
    const auto input = block;
    DoubleVec* channels[] = { block.data() };
    band.process (channels, 1, 256);

    alignas (16) double got[2], want[2];
    for (size_t i = 0; i < block.size(); ++i)
    {
        block[i].store_aligned (got);
        input[i].store_aligned (want);
        ASSERT_EQ (got[0], want[0]);
        ASSERT_EQ (got[1], want[1]);
    }
}

TEST (EqBand, ProcessDoesNotAllocateWhileRampingAndFading)
{
    EqBand band;
    band.prepare (rate, 512, 2);
    std::vector<DoubleVec> a (512, DoubleVec (0.25)), b (512, DoubleVec (-0.25));
    DoubleVec* channels[] = { a.data(), b.data() };

    // Counting starts after the buffers and prepare have made their allocations.
    test::ScopedAllocationCounter counter;
    band.setCutoffFrequency (5000.0);
    band.setGain (3.0);
    band.setFilterType (FilterType::lowShelf);
    // This block combines the frequency and gain ramps with a type fade. The following ones fade
    // out, run while off, and fade back in.
    band.process (channels, 2, 512);
    band.setOn (false);
    band.process (channels, 2, 512);
    band.process (channels, 2, 512);
    band.setOn (true);
    band.process (channels, 2, 512);
    EXPECT_EQ (counter.count(), 0u);
}

} // namespace brantel::foundation::equaliser

namespace brantel::foundation::equaliser
{
namespace
{
    /** The band's filter with coefficients designed exactly for every sample, as a reference. */
    struct ExactRamp
    {
        ExactRamp (FilterType t, double freq, double q, double gain) : type (t), freqs (freq), qs (q), gains (gain)
        {
            for (auto* s : { &freqs, &qs, &gains })
            {
                // A block size of 1 yields a fresh value for each sample, so every sample gets its
                // own design.
                s->prepare (rate, 1);
                s->setRampLength (EqBand::rampSeconds);
            }
        }

        void setTargets (double freq, double q, double gain)
        {
            freqs.setTargetValue (freq);
            qs.setTargetValue (q);
            gains.setTargetValue (gain);
        }

        double process (double x)
        {
            // The smoothers advance before the design, so the first sample after setTargets
            // already uses the first step of the glide, not the starting value.
            for (auto* s : { &freqs, &qs, &gains })
                s->process (1);
            const auto c = design::calculate (type, freqs.getSmoothedBuffer()[0], qs.getSmoothedBuffer()[0], gains.getSmoothedBuffer()[0], rate);
            const auto y = c.b0 * x + z1;
            // z1 takes the old z2, so it has to be updated before z2 is overwritten.
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            return y;
        }

        FilterType type;
        MultiplicativeBufferSmoother freqs, qs, gains;
        double z1 = 0.0, z2 = 0.0;
    };

    struct RampCase
    {
        const char* name;
        FilterType type;
        // Gains are linear factors: 0.25 to 4 is about -12 to +12 dB.
        double fromFreq, fromQ, fromGain, toFreq, toQ, toGain;
    };

    const RampCase rampCases[] = {
        // Across the switch from the bilinear to the matched design, with a resonance.
        { "ResonantLowShelfUp", FilterType::lowShelf, 300.0, 0.71, 0.25, 6000.0, 4.0, 4.0 },
        { "BellDown", FilterType::bell, 12000.0, 8.0, 4.0, 150.0, 0.5, 0.5 },
        { "HighShelfNearNyquist", FilterType::highShelf, 2000.0, 1.0, 1.0, 19000.0, 2.0, 4.0 },
        // The widest jump the parameters allow, through a sharp bell.
        { "WholeRangeSharpBell", FilterType::bell, 20.0, 18.0, 1.0, 20000.0, 18.0, 4.0 },
    };

    void PrintTo (const RampCase& c, std::ostream* os) { *os << c.name; }

    /** Runs numSamples of input through the band in blocks, with new targets set before the first. */
    std::vector<double> runRamp (EqBand& band, const RampCase& c, int blockSize, const std::vector<double>& input)
    {
        // Passing the values already in force starts no ramp, which is how a steady stretch is
        // run. The band keeps its filter state between calls, so consecutive runs join up as one
        // signal.
        band.setCutoffFrequency (c.toFreq);
        band.setQValue (c.toQ);
        band.setGain (c.toGain);

        std::vector<DoubleVec> block (static_cast<size_t> (blockSize));
        DoubleVec* channels[] = { block.data() };
        std::vector<double> out;
        alignas (16) double lanes[2];
        for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
        {
            // The last block may be shorter: 4800 samples in blocks of 512 end with one of 192. It
            // never exceeds the size given to prepare.
            const auto n = static_cast<int> (std::min (input.size() - start, static_cast<size_t> (blockSize)));
            for (int i = 0; i < n; ++i)
                block[static_cast<size_t> (i)] = DoubleVec (input[start + static_cast<size_t> (i)]);
            band.process (channels, 1, n);
            for (int i = 0; i < n; ++i)
            {
                block[static_cast<size_t> (i)].store_aligned (lanes);
                out.push_back (lanes[0]);
            }
        }
        return out;
    }

    EqBand preparedBand (const RampCase& c, int blockSize)
    {
        EqBand band;
        band.setFilterType (c.type);
        band.setCutoffFrequency (c.fromFreq);
        band.setQValue (c.fromQ);
        band.setGain (c.fromGain);
        // Called last, so the starting values are in force at once and no ramp is pending.
        band.prepare (rate, blockSize, 1);
        return band;
    }
} // namespace

class EqBandRampTest : public testing::TestWithParam<std::tuple<RampCase, int>>
{
};

TEST_P (EqBandRampTest, InterpolatedRampStaysOnTheExactlyDesignedRamp)
{
    const auto [c, blockSize] = GetParam();
    auto band = preparedBand (c, blockSize);
    ExactRamp exact { c.type, c.fromFreq, c.fromQ, c.fromGain };

    // A settled sine sum first, so the ramp starts from a ringing filter.
    std::vector<double> input (9600);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.25 * (std::sin (2.0 * pi * 220.0 * i / rate) + std::sin (2.0 * pi * 3100.0 * i / rate));
    // The remaining 4800 samples hold the 2400-sample ramp and as many samples again after it.
    const auto settle = 4800;
    const std::vector<double> before (input.begin(), input.begin() + settle);
    const std::vector<double> during (input.begin() + settle, input.end());

    // Start and target are the same, so the first run only lets the filter ring in.
    const RampCase steady { c.name, c.type, c.fromFreq, c.fromQ, c.fromGain, c.fromFreq, c.fromQ, c.fromGain };
    auto out = runRamp (band, steady, blockSize, before);
    const auto rampOut = runRamp (band, c, blockSize, during);
    out.insert (out.end(), rampOut.begin(), rampOut.end());

    auto largestDifference = 0.0, largestOutput = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The band received its targets at the start of the second run, which is this same sample;
        // an offset of even one would compare two shifted glides.
        if (i == static_cast<size_t> (settle))
            exact.setTargets (c.toFreq, c.toQ, c.toGain);
        const auto expected = exact.process (input[i]);
        largestDifference = std::max (largestDifference, std::abs (out[i] - expected));
        largestOutput = std::max (largestOutput, std::abs (expected));
    }

    // Within -60 dB of the signal's peak at every sample, so also no step or slope change that
    // the exact glide does not have: no click, the same glide.
    EXPECT_LT (largestDifference, 1.0e-3 * largestOutput);
}

TEST_P (EqBandRampTest, RampEndsOnTheTargetsExactDesign)
{
    const auto [c, blockSize] = GetParam();
    auto band = preparedBand (c, blockSize);

    // Silence keeps the filter state at zero through the ramp; an impulse on the ramp's last
    // sample then shows the coefficients in force from there on.
    const auto rampSamples = static_cast<int> (EqBand::rampSeconds * rate);
    std::vector<double> input (static_cast<size_t> (rampSamples + 2000), 0.0);
    // Index 2399 is the 2400th step of the glide, the first one that stands on the target.
    input[static_cast<size_t> (rampSamples - 1)] = 1.0;
    const auto out = runRamp (band, c, blockSize, input);

    const auto target = design::calculate (c.type, c.toFreq, c.toQ, c.toGain, rate);
    double z1 = 0.0, z2 = 0.0;
    // The reference starts from zero state at the impulse, which holds because the band has seen
    // only silence until then.
    for (auto i = static_cast<size_t> (rampSamples - 1); i < input.size(); ++i)
    {
        const auto x = input[i];
        const auto y = target.b0 * x + z1;
        z1 = target.b1 * x - target.a1 * y + z2;
        z2 = target.b2 * x - target.a2 * y;
        ASSERT_NEAR (out[i], y, 1.0e-12) << "sample " << i;
    }
}

// The sizes place the end of the 2400-sample ramp differently: on a block boundary with 1, 32
// samples into a block with 37, and inside the very first block with 4096.
INSTANTIATE_TEST_SUITE_P (CasesAndBlockSizes,
                          EqBandRampTest,
                          testing::Combine (testing::ValuesIn (rampCases), testing::Values (1, 37, 512, 4096)),
                          [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_" + std::to_string (std::get<1> (info.param)); });

} // namespace brantel::foundation::equaliser
