#pragma once

#include "processor/IProcessorBase.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** Runs the saturators and the trim at twice the host rate. */
class OversamplingProcessor : public IProcessorBase
{
public:
    explicit OversamplingProcessor (PluginParameterState& state) : params (state) {}

    const juce::String getName() const override { return "Oversampling"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override { setRateAndBufferSizeDetails (sampleRate, maximumBlockSize); }
    // Passes audio through unchanged until its processing is built.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    [[maybe_unused]] PluginParameterState& params;
};

} // namespace brantel
