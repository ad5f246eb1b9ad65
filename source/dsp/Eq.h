#pragma once

#include "foundation/EqBand.h"
#include "processor/PluginParameterState.h"

#include <juce_dsp/juce_dsp.h>

#include <tuple>
#include <vector>

namespace brantel
{
/**
    The focus band as a processing block. The inverse flavour applies the same band with its gain
    negated in dB, so an Eq followed by its inverse cancels wherever nothing nonlinear sits between.
    Audio is filtered in 64-bit, channel pairs sharing one SSE vector.
*/
class Eq
{
public:
    Eq (PluginParameterState& state, bool inverse);

    /** Frequency (Hz), Q, gain (dB, negated for the inverse), filter type (rounded choice), on. */
    std::tuple<float, float, float, int, bool> getEQParams() const;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void reset() noexcept;

    /**
        Whether the band switches off with its on parameter (the default). The processor's own
        nodes do not: the parameter is also the effect's master switch, and the processor fades
        the whole effect out when it goes off, the band sounding as it did until it is gone.
    */
    void setFollowsOnSwitch (bool shouldFollow) noexcept { followsOnSwitch = shouldFollow; }

private:
    void applyParams() noexcept;
    void processChunk (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;

    PluginParameterState& params;
    const bool inverse;

    foundation::eq::EqBand band;

    std::vector<foundation::eq::DoubleVec> vecBuffer;
    std::vector<foundation::eq::DoubleVec*> vecChannels;
    int maxBlockSize = 0;
    int numPreparedChannels = 0;
    bool followsOnSwitch = true;
};

} // namespace brantel
