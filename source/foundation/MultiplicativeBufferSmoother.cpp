/*
 * Glides a value to its target in equal ratios and writes one result per sample into a buffer.
 * Setting a target fixes a step count and a factor per step; process() spends those steps over as
 * many blocks as they take, then holds the target.
 */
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
    // Repeating the current target must not restart a ramp in progress.
    if (newTarget == target)
        return;

    target = newTarget;
    if (rampSamples <= 0)
    {
        snapToTarget();
        return;
    }

    stepsLeft = rampSamples;
    // From 100 to 400 in 2 steps the factor is 2, giving 200 and then 400. A new target during a
    // ramp starts from the value reached and takes the full length again.
    stepFactor = std::exp (std::log (target / current) / static_cast<double> (rampSamples));
}

void MultiplicativeBufferSmoother::snapToTarget() noexcept
{
    current = target;
    stepsLeft = 0;
    stepFactor = 1.0;
}

bool MultiplicativeBufferSmoother::process (int numSamples) noexcept
{
    assert (numSamples <= static_cast<int> (buffer.size()));
    // Read before the loop, so the block in which a ramp ends still reports true.
    const auto ramped = stepsLeft > 0;
    auto* out = buffer.data();
    int i = 0;
    for (; i < numSamples && stepsLeft > 0; ++i)
    {
        // Rounding of the repeated product would leave the last step short of the target.
        current = --stepsLeft == 0 ? target : current * stepFactor;
        out[i] = current;
    }
    std::fill (out + i, out + numSamples, current);
    return ramped;
}

} // namespace brantel::foundation
