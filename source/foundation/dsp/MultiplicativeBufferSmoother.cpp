#include "MultiplicativeBufferSmoother.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace brantel::foundation
{
MultiplicativeBufferSmoother::MultiplicativeBufferSmoother (double initialValue) noexcept
    : current (std::max (initialValue, minimumValue)),
      target (current)
{
}

void MultiplicativeBufferSmoother::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    buffer.assign (static_cast<size_t> (std::max (maximumBlockSize, 1)), current);
    heldSamples = 0;
    setRampLength (rampSeconds);
}

void MultiplicativeBufferSmoother::setRampLength (double seconds) noexcept
{
    rampSeconds = seconds;
    rampSamples = static_cast<int> (std::floor (seconds * sampleRate));
    snapToTarget();
}

void MultiplicativeBufferSmoother::setTargetValue (double newTarget) noexcept
{
    newTarget = std::max (newTarget, minimumValue);
    if (newTarget == target)
        return;

    target = newTarget;
    if (rampSamples <= 0)
    {
        snapToTarget();
        return;
    }

    stepsLeft = rampSamples;
    stepFactor = std::exp (std::log (target / current) / static_cast<double> (rampSamples));
}

void MultiplicativeBufferSmoother::snapToTarget() noexcept
{
    current = target;
    heldSamples = 0;
    stepsLeft = 0;
    stepFactor = 1.0;
}

bool MultiplicativeBufferSmoother::process (int numSamples) noexcept
{
    assert (numSamples <= static_cast<int> (buffer.size()));
    const auto ramped = stepsLeft > 0;
    auto* out = buffer.data();
    int i = 0;

    if (ramped)
    {
        // Four products per step of the chain: one multiply per sample, each waiting on the
        // last, was most of what a glide cost. The last sample of the ramp is the target
        // itself, so the rounding of the products never leaves it short.
        const auto rampEnd = std::min (numSamples, stepsLeft);
        const auto f1 = stepFactor, f2 = f1 * f1, f3 = f2 * f1, f4 = f2 * f2;
        auto base = current;
        for (; i + 4 <= rampEnd; i += 4)
        {
            out[i] = base * f1;
            out[i + 1] = base * f2;
            out[i + 2] = base * f3;
            out[i + 3] = base * f4;
            base *= f4;
        }
        for (; i < rampEnd; ++i)
        {
            base *= f1;
            out[i] = base;
        }

        stepsLeft -= rampEnd;
        if (stepsLeft == 0)
            out[rampEnd - 1] = target;
        current = out[rampEnd - 1];
        heldSamples = 0;
    }
    else if (heldSamples >= numSamples)
    {
        // Still the value the buffer was last filled with: a held value costs nothing per block.
        return false;
    }
    else
    {
        heldSamples = numSamples;
    }

    std::fill (out + i, out + numSamples, current);
    return ramped;
}

} // namespace brantel::foundation
