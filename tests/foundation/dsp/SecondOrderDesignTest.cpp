#include "foundation/dsp/SecondOrderDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace brantel::foundation::equaliser
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** The analogue prototypes written out as transfer functions, A = sqrt (linear gain). */
    std::complex<double> analogue (FilterType type, double f, double f0, double q, double gain)
    {
        const auto a = std::sqrt (gain);
        const auto ra = std::sqrt (a);
        const std::complex<double> s { 0.0, f / f0 };
        switch (type)
        {
            case FilterType::lowShelf:
                return a * (s * s + ra / q * s + a) / (a * s * s + ra / q * s + 1.0);
            case FilterType::highShelf:
                return a * (a * s * s + ra / q * s + 1.0) / (s * s + ra / q * s + a);
            case FilterType::bell:
            default:
                return (s * s + a / q * s + 1.0) / (s * s + s / (a * q) + 1.0);
        }
    }

    std::complex<double> digital (const BiquadCoefs& c, double f, double sampleRate)
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * f / sampleRate);
        const auto z2 = z1 * z1;
        return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    }

    double dB (std::complex<double> h) { return 20.0 * std::log10 (std::abs (h)); }

    struct DesignCase
    {
        FilterType type;
        double sampleRate;
        double freq;
    };

    void PrintTo (const DesignCase& c, std::ostream* os)
    {
        *os << "type " << static_cast<int> (c.type) << ", " << c.sampleRate << " Hz, f0 " << c.freq << " Hz";
    }

    std::vector<DesignCase> allCases()
    {
        std::vector<DesignCase> cases;
        for (auto type : { FilterType::lowShelf, FilterType::bell, FilterType::highShelf })
            for (auto rate : { 44100.0, 48000.0, 96000.0 })
                for (auto f0 : { 30.0, 100.0, 300.0, 999.0, 1000.0, 2000.0, 5000.0, 10000.0, 15000.0, 18000.0 })
                    cases.push_back ({ type, rate, f0 });
        return cases;
    }

    // A resonant shelf (Q well above 2) has its dip an octave or more above the corner; once that dip
    // nears half the sample rate no biquad can follow it, so such shelves are held to the band
    // where their whole shape fits below it.
    std::vector<double> qsFor (FilterType type, double f0)
    {
        if (type == FilterType::bell || f0 <= 5000.0)
            return { 0.3, 0.71, 2.0, 5.0, 18.0 };
        return { 0.3, 0.71, 2.0 };
    }
} // namespace

class SecondOrderDesignTest : public testing::TestWithParam<DesignCase>
{
};

TEST_P (SecondOrderDesignTest, MagnitudeFollowsTheAnaloguePrototype)
{
    const auto [type, rate, f0] = GetParam();
    const auto matchedRegion = f0 >= design::matchedFromHz;

    // Every design is exact at DC. The bilinear one is exact at the centre through its pre-warping, and
    // so is the matched bell, the centre being one of its matching points. Elsewhere the matched design
    // stays within 2 dB up to 0.9 x half the rate (worst: 12 dB bells and shelves at 15 to 18 kHz and
    // 44.1 kHz, whose analogue response still moves at half the rate; the bilinear design misses those
    // by 4 to 8 dB). Below 1 kHz the bilinear frequency warping only shows far above the centre, where
    // the band is near its asymptote: 0.5 dB covers Q 0.3 at 999 Hz.
    const auto tolerance = matchedRegion ? 2.0 : 0.5;
    const auto exactAtCentre = ! matchedRegion || type == FilterType::bell;

    for (const auto q : qsFor (type, f0))
        for (const auto gainDB : { -12.0, -6.0, 6.0, 12.0 })
        {
            SCOPED_TRACE (testing::Message() << "Q " << q << ", " << gainDB << " dB");
            const auto gain = std::pow (10.0, gainDB / 20.0);
            const auto c = design::calculate (type, f0, q, gain, rate);

            // Exact up to double rounding, which near DC at 96 kHz costs a few 1e-9 dB.
            EXPECT_NEAR (dB (digital (c, 0.0, rate)), dB (analogue (type, 0.0, f0, q, gain)), 1.0e-7);
            if (exactAtCentre)
                EXPECT_NEAR (dB (digital (c, f0, rate)), dB (analogue (type, f0, f0, q, gain)), 1.0e-7);

            constexpr int points = 300;
            const auto top = 0.9 * 0.5 * rate;
            auto worst = 0.0;
            for (int i = 0; i <= points; ++i)
            {
                const auto f = 20.0 * std::pow (top / 20.0, i / static_cast<double> (points));
                worst = std::max (worst, std::abs (dB (digital (c, f, rate)) - dB (analogue (type, f, f0, q, gain))));
            }
            EXPECT_LT (worst, tolerance);
        }
}

INSTANTIATE_TEST_SUITE_P (TypesRatesFrequencies, SecondOrderDesignTest, testing::ValuesIn (allCases()));

TEST (SecondOrderDesign, QIsLimitedInsideTheCalculation)
{
    for (const auto f0 : { 500.0, 5000.0 })
    {
        const auto low = design::calculate (FilterType::bell, f0, 0.01, 4.0, 48000.0);
        const auto lowest = design::calculate (FilterType::bell, f0, design::minQ, 4.0, 48000.0);
        const auto high = design::calculate (FilterType::bell, f0, 100.0, 4.0, 48000.0);
        const auto highest = design::calculate (FilterType::bell, f0, design::maxQ, 4.0, 48000.0);
        EXPECT_DOUBLE_EQ (low.b1, lowest.b1);
        EXPECT_DOUBLE_EQ (low.a1, lowest.a1);
        EXPECT_DOUBLE_EQ (high.b1, highest.b1);
        EXPECT_DOUBLE_EQ (high.a2, highest.a2);
        EXPECT_NE (lowest.a2, highest.a2);
    }
}

TEST (SecondOrderDesign, MatchedDesignIsFreeOfCrampingAtHalfTheRate)
{
    // A bilinear bell is forced to 0 dB at half the rate; the analogue one is not.
    const auto rate = 44100.0;
    const auto f0 = 15000.0;
    const auto gain = 4.0;
    const auto expected = dB (analogue (FilterType::bell, 0.5 * rate, f0, 0.71, gain));
    ASSERT_GT (expected, 3.0);
    EXPECT_NEAR (dB (digital (design::calculate (FilterType::bell, f0, 0.71, gain, rate), 0.5 * rate, rate)), expected, 1.0e-9);
    EXPECT_NEAR (dB (digital (design::bilinear (FilterType::bell, f0, 0.71, gain, rate), 0.5 * rate, rate)), 0.0, 1.0e-9);
}

TEST (SecondOrderDesign, EveryReachableSettingIsStableAndMinimumPhase)
{
    // Poles inside the unit circle keep the band stable; zeros inside keep the inverse band stable.
    const auto insideUnitCircle = [] (double c0, double c1, double c2)
    { return std::abs (c2 / c0) < 1.0 && std::abs (c1 / c0) < 1.0 + c2 / c0; };

    for (const auto rate : { 44100.0, 96000.0 })
        for (int t = 0; t < numFilterTypes; ++t)
            for (double f0 = 20.0; f0 <= 20000.0; f0 *= 1.15)
                for (const auto q : { 0.1, 0.3, 0.71, 1.7, 4.0, 10.0, 18.0, 30.0 })
                    for (const auto gainDB : { -24.0, -12.0, -0.5, 0.5, 12.0, 24.0 })
                    {
                        const auto c = design::calculate (static_cast<FilterType> (t), f0, q, std::pow (10.0, gainDB / 20.0), rate);
                        ASSERT_TRUE (insideUnitCircle (1.0, c.a1, c.a2)) << t << " " << f0 << " " << q << " " << gainDB;
                        ASSERT_TRUE (insideUnitCircle (c.b0, c.b1, c.b2)) << t << " " << f0 << " " << q << " " << gainDB;
                    }
}

} // namespace brantel::foundation::equaliser
