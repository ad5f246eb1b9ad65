/*
 * Forwards a processor's preparation, audio and reset to one Eq, which filters each buffer in
 * place.
 */
#include "DeEqualizerProcessor.h"

namespace brantel
{
DeEqualizerProcessor::DeEqualizerProcessor (PluginParameterState& state)
    : eq (state, true)
{
}

void DeEqualizerProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    // The channel count comes from the input layout, which must therefore be set before this call.
    eq.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), static_cast<juce::uint32> (getTotalNumInputChannels()) });
}

void DeEqualizerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::dsp::AudioBlock<float> block { buffer };
    eq.process (juce::dsp::ProcessContextReplacing<float> { block });
}

void DeEqualizerProcessor::reset()
{
    eq.reset();
}

} // namespace brantel
