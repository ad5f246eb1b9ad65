/*
 * Sizes the mixer from the main input bus, then has it blend each block within the graph's own
 * buffer.
 */
#include "DryWetMixerProcessor.h"

namespace brantel
{
void DryWetMixerProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    // A main input without channels still prepares the mixer for one.
    mixer.prepare ({ sampleRate,
                     static_cast<juce::uint32> (maximumBlockSize),
                     static_cast<juce::uint32> (juce::jmax (1, getMainBusNumInputChannels())) });
}

void DryWetMixerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> { buffer });
}

void DryWetMixerProcessor::reset()
{
    mixer.reset();
}

} // namespace brantel
