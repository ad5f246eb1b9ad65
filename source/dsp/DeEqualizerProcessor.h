#pragma once

#include "dsp/Eq.h"
#include "processor/IProcessorBase.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** Undoes the focus band after the saturation stage and any hosted plug-in. */
class DeEqualizerProcessor : public IProcessorBase
{
public:
    explicit DeEqualizerProcessor (PluginParameterState& state);

    const juce::String getName() const override { return "DeEqualizer"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

private:
    Eq eq;
};

} // namespace brantel
