#pragma once

#include "IProcessorBase.h"
#include "dsp/Eq.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** A graph node that runs the focus band, as its parameters set it, over the whole buffer in place; adds no latency. */
class EqNode : public IProcessorBase
{
public:
    EqNode (const PluginParameterState& state, bool inverse);

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

private:
    const foundation::equaliser::EQBandParams& band;
    Eq eq;
};

} // namespace brantel
