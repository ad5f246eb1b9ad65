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

    /** See Eq::setFollowsOnSwitch. */
    void setFollowsOnSwitch (bool shouldFollow) noexcept { eq.setFollowsOnSwitch (shouldFollow); }

    /** The band the focus parameters describe now. */
    static Eq::Band bandFrom (const foundation::equaliser::EQBandParams& params) noexcept;

private:
    const foundation::equaliser::EQBandParams& band;
    Eq eq;
};

} // namespace brantel
