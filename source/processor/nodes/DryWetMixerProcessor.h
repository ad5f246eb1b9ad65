#pragma once

#include "IProcessorBase.h"
#include "dsp/DryWetMixer.h"

#include <juce_dsp/juce_dsp.h>

namespace brantel
{
/**
    Blends the wet path with the untouched input. The processor pushes each block's input into
    the mixer before the graph runs; the mixer delays it by the wet latency so both line up.
*/
class DryWetMixerProcessor : public IProcessorBase
{
public:
    static constexpr int maximumWetLatency = 50000;

    const juce::String getName() const override { return "DryWetMixer"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    DryWetMixer& getMixer() noexcept { return mixer; }

private:
    DryWetMixer mixer { maximumWetLatency };
};

} // namespace brantel
