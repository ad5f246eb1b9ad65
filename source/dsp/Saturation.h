#pragma once

#include "LinearRamp.h"
#include "SaturatorKind.h"
#include "SimdKernels.h"
#include "Waveshapers.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace brantel
{
/**
    Bends both channels through the Warmth (tanh), Crunch (hard clip) or Grit (SoftOneFold)
    curve, each with its own smoothed drive. Runs inside the oversampled stage, so prepare()
    takes the oversampled spec and every ramp is counted in oversampled frames.
*/
class Saturation
{
public:
    using DriveSmoother = LinearRamp;

    static constexpr double rampSeconds = 0.05;

    /** Off passes the block untouched; none is on with no curve. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    void setKind (SaturatorKind newKind) noexcept { kind = newKind; }

    /** A curve's drive in decibels, ramped to from the next block on; prepare() starts there. */
    void setDrive (SaturatorKind curve, float driveDB) noexcept;

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Works on channels 0 and 1 of the block; the stage it lives in is always stereo. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** The drives keep their values across a reset: there is nothing else to clear. */
    void reset() noexcept {}

    /** Linear drive gain, ramping; only the active saturator's one advances. */
    const DriveSmoother& getDriveSmoother (SaturatorKind curve) const noexcept { return drives[curveIndex (curve)]; }

private:
    std::array<DriveSmoother, saturatorCurves.size()> drives;
    std::array<float, saturatorCurves.size()> driveGains { 1.0f, 1.0f, 1.0f };
    std::vector<float> rampedGains; // one per frame while a drive ramps, shared by both channels
    const simd::Kernels* kernels = &simd::activeKernels();
    SaturatorKind kind = SaturatorKind::none;
    bool enabled = false;
};

} // namespace brantel
