/*
 * Compares the curve the plot draws, and the decibels it reports, with a filter response evaluated
 * point by point here. The fixture supplies a 1000 by 400 plot with one high-shelf band at 44100
 * Hz; single tests then change the rate or switch the band off. Expected pixel positions follow
 * from the plot's range of 18 to 32000 Hz and -23 to 20 dB.
 */
#include "foundation/widgets/EqualizerPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace brantel::foundation::equaliser
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Evaluates the transfer function on the unit circle, where z is one sample of delay at the
    // frequency in question. The gain goes in as a linear factor, so 9 dB becomes about 2.82.
    double designedDB (FilterType type, double freq, double q, double gainDB, double rate, double at)
    {
        const auto c = design::calculate (type, freq, q, std::pow (10.0, gainDB / 20.0), rate);
        const auto z = std::polar (1.0, -2.0 * pi * at / rate);
        return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
    }

    struct EqualizerPlotFixture : testing::Test
    {
        EqualizerPlot plot { { 18.0f, 32000.0f, -23.0f, 20.0f } };

        EqualizerPlotFixture()
        {
            plot.setSize (1000, 400);
            plot.setBand ({ 8000.0f, 2.0f, 9.0f, FilterType::highShelf });
            plot.setSampleRate (44100.0);
        }
    };
} // namespace

TEST_F (EqualizerPlotFixture, PathFollowsTheDesignedResponseAtEveryColumn)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (plot.getResponsePath());
    while (it.next())
    {
        ASSERT_NE (it.elementType, juce::Path::Iterator::closePath);
        points.push_back ({ it.x1, it.y1 });
    }
    ASSERT_GE (points.size(), 2u);
    EXPECT_EQ (points.front().x, 0.0f);
    EXPECT_EQ (points.back().x, 1000.0f);
    // Straight stretches need no point per column.
    EXPECT_LT (points.size(), 500u);

    size_t segment = 0;
    for (int x = 0; x <= 1000; ++x)
    {
        // Moves on to the segment that spans column x. This relies on points running from left to
        // right with the last one at x = 1000, which ends the search.
        while (points[segment + 1].x < (float) x)
            ++segment;
        const auto& a = points[segment];
        const auto& b = points[segment + 1];
        const auto pathY = a.y + (b.y - a.y) * ((float) x - a.x) / (b.x - a.x);

        // The frequency axis is logarithmic: x = 500 gives the square root of 18 * 32000, about
        // 759 Hz.
        const auto hz = 18.0 * std::exp (x / 1000.0 * std::log (32000.0 / 18.0));
        const auto dB = designedDB (FilterType::highShelf, 8000.0, 2.0, 9.0, 44100.0, std::min (hz, 22050.0));
        // 43 is the span from -23 to 20 dB, so 0 dB lies at y = 8000 / 43, about 186.
        EXPECT_NEAR (pathY, (20.0 - dB) * 400.0 / 43.0, EqualizerPlot::pathTolerance + 1.0e-3) << hz << " Hz";
    }
}

TEST_F (EqualizerPlotFixture, HoldsTheValueAtHalfTheRateOutToTheEdge)
{
    const auto atNyquist = plot.getMagnitudeDecibels (22050.0);
    EXPECT_GT (atNyquist, 8.0);
    EXPECT_EQ (plot.getMagnitudeDecibels (30000.0), atNyquist);
    EXPECT_NE (plot.getMagnitudeDecibels (20000.0), atNyquist);
}

TEST_F (EqualizerPlotFixture, AnInactiveBandDrawsTheZeroDecibelLine)
{
    plot.setFilterActive (false);
    EXPECT_EQ (plot.getMagnitudeDecibels (8000.0), 0.0);
    EXPECT_EQ (plot.getResponsePath().getBounds(), juce::Rectangle<float> (0.0f, 20.0f * 400.0f / 43.0f, 1000.0f, 0.0f));
}

TEST_F (EqualizerPlotFixture, FollowsTheSampleRateItIsGiven)
{
    const auto at44 = plot.getMagnitudeDecibels (18000.0);
    plot.setSampleRate (96000.0);
    EXPECT_NEAR (plot.getMagnitudeDecibels (18000.0), designedDB (FilterType::highShelf, 8000.0, 2.0, 9.0, 96000.0, 18000.0), 1.0e-9);
    EXPECT_GT (std::abs (plot.getMagnitudeDecibels (18000.0) - at44), 0.01);

    // A processor not yet prepared reports no rate; the plot keeps the one it has.
    plot.setSampleRate (0.0);
    EXPECT_EQ (plot.getSampleRate(), 96000.0);
}

} // namespace brantel::foundation::equaliser
