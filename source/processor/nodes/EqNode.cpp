#include "EqNode.h"

namespace brantel
{
EqNode::EqNode (const PluginParameterState& state, bool inverse)
    : band (state.focusBand()),
      eq (inverse)
{
}

Eq::Band EqNode::bandFrom (const foundation::equaliser::EQBandParams& params) noexcept
{
    return { params.freq->get(),
             params.q->get(),
             params.gain->get(),
             foundation::equaliser::filterTypeFromChoice (params.type->getIndex()),
             params.onOff->get() };
}

void EqNode::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    // Set first, so that playback starts at the present settings rather than gliding to them.
    eq.setBand (bandFrom (band));
    eq.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (getTotalNumInputChannels()) });
}

void EqNode::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    eq.setBand (bandFrom (band));
    juce::dsp::AudioBlock<float> block { buffer };
    eq.process (juce::dsp::ProcessContextReplacing<float> { block });
}

void EqNode::reset()
{
    eq.reset();
}

} // namespace brantel
