#pragma once

#include "IProcessorBase.h"
#include "dsp/RampedGain.h"
#include "processor/PluginParameterState.h"

#include <juce_dsp/juce_dsp.h>

namespace brantel
{
/** The user's output gain, after the mix and before the output spectrum. */
class PostProcessor : public IProcessorBase
{
public:
    static constexpr double rampSeconds = 0.05;

    explicit PostProcessor (const PluginParameterState& state);

    const juce::String getName() const override { return "PostProcessor"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

private:
    const PluginParameterState& params;
    // Starts at gain 0, so the very first block fades in from silence over the ramp.
    RampedGain gain;
    double sampleRate = 0.0;
};

} // namespace brantel
