/*
 * Shapes four samples per call, keeping no signal state between calls.
 */
#include "Waveshapers.h"

namespace brantel::Waveshapers
{
Vec4 SoftOneFold (Vec4 input, Vec4 drive) noexcept
{
    static const Vec4 p04 (0.4f);
    static const Vec4 p07 (0.7f);

    const auto u = input * drive;
    // The divisor never falls below 0.4.
    return u / (p04 + p07 * u * u);
}

} // namespace brantel::Waveshapers
