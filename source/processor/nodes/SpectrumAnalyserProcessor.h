#pragma once

#include "IProcessorBase.h"
#include "dsp/SpectrumAnalyserTask.h"

namespace brantel
{
/**
    Feeds one spectrum display (input or output of the effect); audio passes through untouched.
    The audio thread only copies the block into the task, which does the analysis on the shared
    background thread while the display switches it on.
*/
class SpectrumAnalyserProcessor : public IProcessorBase
{
public:
    const juce::String getName() const override { return "Spectrum Analyser"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& getTask() noexcept { return task; }

private:
    SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask task;
};

} // namespace brantel
