#include "EqNode.h"

namespace brantel
{
EqNode::EqNode (const PluginParameterState& state, bool inverse)
    : band (state.focusBand()),
      eq (inverse)
{
}

void EqNode::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    // Set first, so that playback starts at the present settings rather than gliding to them.
    eq.setBand (band.read());
    eq.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (getTotalNumInputChannels()) });
}

void EqNode::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    eq.setBand (band.read());
    juce::dsp::AudioBlock<float> block { buffer };
    eq.process (juce::dsp::ProcessContextReplacing<float> { block });
}

void EqNode::reset()
{
    eq.reset();
}

} // namespace brantel
