#pragma once

#include "RampedGain.h"
#include "SaturatorKind.h"

#include <juce_dsp/juce_dsp.h>

namespace brantel
{
/**
    The automatic trim after the saturators: a level that falls linearly in decibels as the
    active saturator's drive rises through its range. A fixed function of the settings; it
    measures nothing.
*/
class HarmonicTrim
{
public:
    static constexpr double rampSeconds = 0.05;

    /** The trim in decibels for a curve at a drive (0 dB for none). */
    static float trimDecibelsFor (SaturatorKind kind, float driveDB) noexcept;

    /** Off passes the block bit for bit, and the gain stays where it was until it is on again. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }

    /** The level the trim glides to, in decibels. */
    void setTarget (float decibels) noexcept { targetDB = decibels; }

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void reset() noexcept;

private:
    // Starts at gain 0: the first block with the trim on fades in from silence.
    RampedGain gain;
    float targetDB = 0.0f;
    bool enabled = false;
};

} // namespace brantel
