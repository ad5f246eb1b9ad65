/*
 * Takes the gain's target from the parameter once per block, then applies it in place, ramped over
 * rampSeconds.
 */
#include "PostProcessor.h"

namespace brantel
{
PostProcessor::PostProcessor (const PluginParameterState& state)
    : params (state)
{
}

void PostProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    setRateAndBufferSizeDetails (newSampleRate, maximumBlockSize);
    gain.prepare (newSampleRate, maximumBlockSize, rampSeconds);
}

void PostProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    gain.setGainLinear (params.outputGain->getGain());

    juce::dsp::AudioBlock<float> block { buffer };
    gain.process (juce::dsp::ProcessContextReplacing<float> { block });
}

void PostProcessor::reset()
{
    // The rate is 0 until prepareToPlay has run, so an earlier reset leaves the unprepared gain
    // alone.
    if (sampleRate > 0.0)
        gain.reset();
}

} // namespace brantel
