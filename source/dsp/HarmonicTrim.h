#pragma once

#include "processor/PluginParameterState.h"

#include <juce_dsp/juce_dsp.h>

namespace brantel
{
/**
    The automatic trim after the saturators: a level that falls linearly in decibels as the
    active saturator's amount rises through its range. A fixed function of the settings; it
    measures nothing.
*/
class HarmonicTrim
{
public:
    static constexpr double rampSeconds = 0.05;

    explicit HarmonicTrim (PluginParameterState& state);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void reset() noexcept;

    /** The trim in decibels that the present settings ask for (0 dB when the type is "None"). */
    float getTrimDecibels() const noexcept;

private:
    PluginParameterState& params;

    // Starts at gain 0: the first block with the trim on fades in from silence.
    juce::dsp::Gain<float> gain;
};

} // namespace brantel
