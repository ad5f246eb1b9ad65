#include "SpectrumAnalyserProcessor.h"

namespace brantel
{
void SpectrumAnalyserProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    task.prepare (sampleRate, maximumBlockSize, getTotalNumInputChannels());
}

void SpectrumAnalyserProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    task.pushSamples (buffer);
}

void SpectrumAnalyserProcessor::reset()
{
    // Hosts may reset on the audio thread, and the reset takes the display lock: the task's own
    // thread carries it out.
    task.requestReset();
}

} // namespace brantel
