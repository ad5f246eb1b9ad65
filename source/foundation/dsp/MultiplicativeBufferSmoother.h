#pragma once

#include <vector>

namespace brantel::foundation
{
/**
    Glides a positive 64-bit value to its target along an exponential (geometric) ramp of fixed
    length, rendering one block at a time into a buffer sized in prepare. Equal steps in the
    logarithm suit frequencies, Q values and linear gains, whose perceived size is a ratio.
*/
class MultiplicativeBufferSmoother
{
public:
    /** Values are held at or above this, since a geometric ramp cannot start or end at zero. */
    static constexpr double minimumValue = 1.0e-9;

    explicit MultiplicativeBufferSmoother (double initialValue = 1.0) noexcept;

    /** Sizes the buffer; allocates, so not on the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize);

    void setRampLength (double seconds) noexcept;

    /** Starts a new ramp from the current value when the target differs; a ramp in flight restarts. */
    void setTargetValue (double newTarget) noexcept;

    /** Jumps to the target, ending any ramp. */
    void snapToTarget() noexcept;

    /** Renders the next numSamples values (at most the prepared block size); true if any of them was ramping. */
    bool process (int numSamples) noexcept;

    const double* getSmoothedBuffer() const noexcept { return buffer.data(); }
    bool isSmoothing() const noexcept { return stepsLeft > 0; }
    double getCurrentValue() const noexcept { return current; }
    double getTargetValue() const noexcept { return target; }
    int getRampLengthSamples() const noexcept { return rampSamples; }

private:
    std::vector<double> buffer;
    double sampleRate = 48000.0;
    double rampSeconds = 0.05;
    int rampSamples = 0;
    double current, target;
    double stepFactor = 1.0;
    int stepsLeft = 0;
    // How many leading samples of the buffer hold the current value, from an earlier block.
    int heldSamples = 0;
};

} // namespace brantel::foundation
