/*
 * Runs the band equaliser, with its gain not inverted, over each buffer in place, after
 * prepareToPlay() has given it the rate, block size and input channel count.
 */
#include "EqualizerProcessor.h"

namespace brantel
{
EqualizerProcessor::EqualizerProcessor (PluginParameterState& state)
    : eq (state, false)
{
}

void EqualizerProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    eq.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (getTotalNumInputChannels()) });
}

void EqualizerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A view of the buffer, not a copy, so no result has to be written back.
    juce::dsp::AudioBlock<float> block { buffer };
    eq.process (juce::dsp::ProcessContextReplacing<float> { block });
}

void EqualizerProcessor::reset()
{
    eq.reset();
}

} // namespace brantel
