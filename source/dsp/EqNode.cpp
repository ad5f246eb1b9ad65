/*
 * Wraps the band equaliser as a graph node, passing on the rate, block size and input channel
 * count before playback and filtering each buffer in place.
 */
#include "EqNode.h"

namespace brantel
{
EqNode::EqNode (PluginParameterState& state, bool inverse)
    : eq (state, inverse)
{
}

void EqNode::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    eq.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (getTotalNumInputChannels()) });
}

void EqNode::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The block only refers to the buffer's samples, so filtering it changes the buffer itself.
    juce::dsp::AudioBlock<float> block { buffer };
    eq.process (juce::dsp::ProcessContextReplacing<float> { block });
}

void EqNode::reset()
{
    eq.reset();
}

} // namespace brantel
