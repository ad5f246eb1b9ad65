#pragma once

#include "processor/IProcessorBase.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** Undoes the focus band after the saturation stage and any hosted plug-in. */
class DeEqualizerProcessor : public IProcessorBase
{
public:
    explicit DeEqualizerProcessor (PluginParameterState& state) : params (state) {}

    const juce::String getName() const override { return "DeEqualizer"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override { setRateAndBufferSizeDetails (sampleRate, maximumBlockSize); }
    // Passes audio through unchanged until its processing is built.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    [[maybe_unused]] PluginParameterState& params;
};

} // namespace brantel
