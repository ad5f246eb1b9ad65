#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel::foundation
{
/**
    The audio processor every plug-in of ours derives from: one plug-in state, one unnamed
    program, denormals flushed for the whole block, and the audio-thread parameter callbacks
    drained before the block is processed.
*/
template <typename State>
class PluginBase : public juce::AudioProcessor
{
public:
    explicit PluginBase (const BusesProperties& layout)
        : juce::AudioProcessor (layout), state (*this)
    {
    }

    State& getState() noexcept { return state; }
    const State& getState() const noexcept { return state; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;
        state.getParameterListeners().callAudioThreadBroadcasters();
        processAudioBlock (buffer);
    }

    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    bool supportsDoublePrecisionProcessing() const override { return false; }

    virtual void processAudioBlock (juce::AudioBuffer<float>& buffer) = 0;

    // Presets are the preset manager's business; hosts see one unnamed program.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

protected:
    State state;
};

} // namespace brantel::foundation
