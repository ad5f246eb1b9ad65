#pragma once

#include <algorithm>
#include <cmath>

namespace brantel
{
/**
    A value that glides linearly to each new target over a fixed number of samples, along the
    same line as juce::SmoothedValue's linear kind, but renders a block of its values in one
    pass: each value is counted from the glide's start, so no sample waits on the one before
    (the loop vectorises) and the values do not depend on how the blocks fall. The glide's last
    value is the target itself.
*/
class LinearRamp
{
public:
    /** Fixes the glide's length and jumps to the target. */
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        rampSamples = static_cast<int> (std::floor (rampSeconds * sampleRate));
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    /** Glides from the current value; a glide in flight restarts from where it is. */
    void setTargetValue (float value) noexcept
    {
        if (value == target)
            return;
        if (rampSamples <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        origin = current;
        position = 0;
        countdown = rampSamples;
        step = (target - origin) / static_cast<float> (rampSamples);
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

    /** Writes the next numSamples values and moves on by as many. */
    void fill (float* dest, int numSamples) noexcept
    {
        const auto rampEnd = std::min (numSamples, countdown);
        for (int i = 0; i < rampEnd; ++i)
            dest[i] = origin + step * static_cast<float> (position + i + 1);

        if (rampEnd > 0)
        {
            position += rampEnd;
            countdown -= rampEnd;
            if (countdown == 0)
                dest[rampEnd - 1] = target;
            current = dest[rampEnd - 1];
        }
        std::fill (dest + std::max (rampEnd, 0), dest + numSamples, current);
    }

private:
    int rampSamples = 0, countdown = 0, position = 0;
    float current = 0.0f, target = 0.0f, origin = 0.0f, step = 0.0f;
};

} // namespace brantel
