#pragma once

#include "processor/IProcessorBase.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** Applies the focus band before the saturation stage. */
class EqualizerProcessor : public IProcessorBase
{
public:
    explicit EqualizerProcessor (PluginParameterState& state) : params (state) {}

    const juce::String getName() const override { return "Equalizer"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override { setRateAndBufferSizeDetails (sampleRate, maximumBlockSize); }
    // Passes audio through unchanged until its processing is built.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    [[maybe_unused]] PluginParameterState& params;
};

} // namespace brantel
