#include "OversamplingProcessor.h"

namespace brantel
{
OversamplingProcessor::OversamplingProcessor (PluginParameterState& state)
    : params (state),
      saturation (state),
      harmonicTrim (state)
{
}

void OversamplingProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);

    // Sized in host samples: the oversampler gives its inner buffer room for twice as many.
    // Always stereo, like the saturators it feeds.
    oversampling.prepare (2, maximumBlockSize);

    const juce::dsp::ProcessSpec oversampledSpec { sampleRate * factor,
                                                   static_cast<juce::uint32> (maximumBlockSize * factor),
                                                   static_cast<juce::uint32> (getTotalNumInputChannels()) };
    saturation.prepare (oversampledSpec);
    harmonicTrim.prepare (oversampledSpec);

    // The filters' latency is whole host samples, so the conversion drops nothing.
    setLatencySamples (static_cast<int> (oversampling.getLatencyInSamples()));
}

void OversamplingProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::dsp::AudioBlock<float> whole { buffer };

    // A host may exceed the promised block size: the stage then runs in prepared-size pieces,
    // which changes nothing, as every ramp and filter carries on from piece to piece.
    const auto piece = static_cast<size_t> (juce::jmax (1, getBlockSize()));
    for (size_t start = 0; start < whole.getNumSamples(); start += piece)
    {
        auto block = whole.getSubBlock (start, juce::jmin (piece, whole.getNumSamples() - start));

        // Without channels until prepareToPlay has run; the buffer then passes unchanged.
        auto oversampled = oversampling.processSamplesUp (block);
        if (oversampled.getNumChannels() == 0)
            return;

        const juce::dsp::ProcessContextReplacing<float> context { oversampled };
        saturation.process (context);
        harmonicTrim.process (context);

        oversampling.processSamplesDown (block);
    }
}

void OversamplingProcessor::reset()
{
    oversampling.reset();
    harmonicTrim.reset();
}

} // namespace brantel
