#pragma once

#include "dsp/Eq.h"
#include "processor/IProcessorBase.h"
#include "processor/PluginParameterState.h"

namespace brantel
{
/** A graph node that runs the focus band over the whole buffer in place; adds no latency. */
class EqNode : public IProcessorBase
{
public:
    EqNode (PluginParameterState& state, bool inverse);

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    /** See Eq::setFollowsOnSwitch. */
    void setFollowsOnSwitch (bool shouldFollow) noexcept { eq.setFollowsOnSwitch (shouldFollow); }

private:
    Eq eq;
};

} // namespace brantel
