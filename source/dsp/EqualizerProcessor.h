#pragma once

#include "dsp/Eq.h"
#include "processor/IProcessorBase.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** Applies the focus band before the saturation stage. */
class EqualizerProcessor : public IProcessorBase
{
public:
    explicit EqualizerProcessor (PluginParameterState& state);

    const juce::String getName() const override { return "Equalizer"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

private:
    Eq eq;
};

} // namespace brantel
