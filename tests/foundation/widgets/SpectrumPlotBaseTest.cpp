/*
 * Checks the plot's two axis mappings at a fixed size of 1000 by 400, where one table of points is
 * run forwards to coordinates and back from proportions. The last checks step outside the plot to
 * show which axis clamps.
 */
#include "foundation/widgets/SpectrumPlotBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brantel::foundation
{
namespace
{
    struct Mapping
    {
        float hz, x;
        float dB, y;
    };
} // namespace

TEST (SpectrumPlotBase, MapsFrequencyLogarithmicallyAndLevelLinearlyOntoA1000By400Plot)
{
    SpectrumPlotBase plot { { 18.0f, 32000.0f, -23.0f, 20.0f } };
    plot.setSize (1000, 400);
    EXPECT_FLOAT_EQ (plot.frequencyLogRatio, std::log (32000.0f / 18.0f));
    EXPECT_FLOAT_EQ (plot.rangeDB, 43.0f);

    // x = 1000 ln (f / 18) / ln (32000 / 18); y = (20 - v) 400 / 43.
    const Mapping cases[] = {
        { 18.0f, 0.0f, 20.0f, 0.0f },
        { 32000.0f, 1000.0f, -23.0f, 400.0f },
        { 1000.0f, 536.85947f, 0.0f, 186.04651f },
        { 100.0f, 229.15556f, 12.0f, 74.418602f },
        { 10000.0f, 844.56338f, -18.0f, 353.48837f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_NEAR (plot.getXCoordinateForFrequency (c.hz), c.x, 2.0e-3f);
        // The tolerance grows with the frequency because on a log axis a fixed error in x is a
        // fixed ratio in hertz: 0.1 Hz is allowed at 10000 Hz.
        EXPECT_NEAR (plot.getFrequencyForProportion (c.x / 1000.0f), c.hz, c.hz * 1.0e-5f);
        EXPECT_NEAR (plot.getYCoordinateForDecibels (c.dB), c.y, 1.0e-4f);
        // Proportions of the height are measured from the bottom.
        EXPECT_NEAR (plot.getDecibelsForProportion (1.0f - c.y / 400.0f), c.dB, 1.0e-4f);
    }

    // Level proportions are limited to the plot; frequency proportions are not.
    EXPECT_FLOAT_EQ (plot.getDecibelsForProportion (-0.5f), -23.0f);
    EXPECT_FLOAT_EQ (plot.getDecibelsForProportion (1.5f), 20.0f);
    // A whole width to the left divides the lowest frequency by the full ratio once more: 18 /
    // (32000 / 18) is about 0.0101 Hz.
    EXPECT_NEAR (plot.getFrequencyForProportion (-1.0f), 18.0f * 18.0f / 32000.0f, 1.0e-5f);
}

} // namespace brantel::foundation
