/*
 * Compares the four-lane SoftOneFold with a scalar double-precision version of its formula, then
 * checks the curve's shape over a fine scan. Both tests load four floats into a Vec4, shape them
 * and store the result in a 16-byte aligned array, which store_aligned requires.
 */
#include "dsp/Waveshapers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace brantel
{
namespace
{
    using Waveshapers::Vec4;

    double softOneFold (double u) { return u / (0.4 + 0.7 * u * u); }
} // namespace

TEST (Waveshapers, SoftOneFoldMatchesItsFormulaLaneByLane)
{
    // Each lane gets its own input and drive, so a lane mix-up shows.
    const float inputs[][4] = { { 0.0f, 0.1f, 0.5f, 1.0f }, { 2.0f, -0.1f, -0.5f, -1.0f }, { 0.7559289f, 10.0f, -3.0f, 1.0e-6f } };
    const float drives[][4] = { { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 2.0f, 0.5f }, { 1.0f, 0.5f, 5.623413f, 0.0f } };

    for (size_t row = 0; row < std::size (inputs); ++row)
    {
        alignas (16) float out[4];
        Waveshapers::SoftOneFold (Vec4::load_unaligned (inputs[row]), Vec4::load_unaligned (drives[row])).store_aligned (out);
        for (size_t lane = 0; lane < 4; ++lane)
            EXPECT_NEAR (out[lane], softOneFold (double (inputs[row][lane]) * drives[row][lane]), 2.0e-7) << "row " << row << " lane " << lane;
    }
}

TEST (Waveshapers, SoftOneFoldPeaksThenFoldsBack)
{
    // Scan u over [0, 20] four points at a time and find the peak.
    float peak = 0.0f, peakAt = 0.0f;
    for (int i = 0; i < 20000; i += 4)
    {
        alignas (16) float u[4], y[4];
        for (int lane = 0; lane < 4; ++lane)
            u[lane] = 0.001f * float (i + lane);
        Waveshapers::SoftOneFold (Vec4::load_aligned (u), Vec4 (1.0f)).store_aligned (y);
        for (int lane = 0; lane < 4; ++lane)
        {
            if (y[lane] > peak)
                std::tie (peak, peakAt) = std::tuple { y[lane], u[lane] };
            // For large u the 0.4 hardly counts, so y nears 1 / (0.7 u) and this product nears 1.
            // At u = 10 it is 70 / 70.4 = 0.9943, just inside the tolerance.
            if (u[lane] > 10.0f)
                EXPECT_NEAR (y[lane] * 0.7f * u[lane], 1.0f, 0.006f) << "u = " << u[lane];
        }
    }
    // The slope is zero where 0.7 u² = 0.4, at u = 0.7559, which gives 1 / (2 √0.28) = 0.94491.
    EXPECT_NEAR (peak, 0.9449112f, 1.0e-6f);
    // The scan moves in steps of 0.001, so the peak can't be placed more finely.
    EXPECT_NEAR (peakAt, std::sqrt (0.4f / 0.7f), 0.001f);
}

} // namespace brantel
