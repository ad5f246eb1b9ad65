#pragma once

#include <xsimd/xsimd.hpp>

namespace brantel::Waveshapers
{
/** Four single-precision lanes: the saturators carry left and right of two frames side by side. */
using Vec4 = xsimd::batch<float, xsimd::sse2>;

/**
    A rational soft clipper that folds back: u / (0.4 + 0.7 u^2) with u = input * drive.
    Small-signal gain 2.5 x drive; peaks at +-0.9449112 where |u| = sqrt(0.4 / 0.7), then falls
    towards 1 / (0.7 u). Odd, so it adds no DC. For registers of any width the kernels use.
*/
template <class Arch>
xsimd::batch<float, Arch> SoftOneFold (xsimd::batch<float, Arch> input, xsimd::batch<float, Arch> drive) noexcept
{
    using Vec = xsimd::batch<float, Arch>;
    const auto u = input * drive;
    return u / (Vec (0.4f) + Vec (0.7f) * u * u);
}

} // namespace brantel::Waveshapers
