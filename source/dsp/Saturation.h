#pragma once

#include "Waveshapers.h"
#include "processor/PluginParameterState.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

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
    enum Saturator
    {
        warmth = 0,
        crunch,
        grit,
        numSaturators
    };

    using DriveSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr double rampSeconds = 0.05;

    explicit Saturation (PluginParameterState& state);

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Works on channels 0 and 1 of the block; the stage it lives in is always stereo. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** The drives keep their values across a reset: there is nothing else to clear. */
    void reset() noexcept {}

    /** Linear drive gain, ramping; only the active saturator's one advances. */
    const DriveSmoother& getDriveSmoother (Saturator which) const noexcept { return drives[static_cast<size_t> (which)]; }

private:
    std::array<foundation::GainDBParameter*, numSaturators> amountParams() const noexcept;

    PluginParameterState& params;
    std::array<DriveSmoother, numSaturators> drives;
};

} // namespace brantel
