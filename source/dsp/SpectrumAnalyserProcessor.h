#pragma once

#include "processor/IProcessorBase.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** Feeds the spectrum display; audio passes through untouched. */
class SpectrumAnalyserProcessor : public IProcessorBase
{
public:
    explicit SpectrumAnalyserProcessor (PluginParameterState& state) : params (state) {}

    const juce::String getName() const override { return "Spectrum Analyser"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override { setRateAndBufferSizeDetails (sampleRate, maximumBlockSize); }
    // Passes audio through unchanged until its processing is built.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

private:
    [[maybe_unused]] PluginParameterState& params;
};

} // namespace brantel
