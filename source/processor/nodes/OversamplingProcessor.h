#pragma once

#include "IProcessorBase.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/HarmonicTrim.h"
#include "dsp/Saturation.h"
#include "processor/PluginParameterState.h"

#include <juce_dsp/juce_dsp.h>

namespace brantel
{
/**
    Runs the saturators and the trim at twice the host rate, so the harmonics they create above
    the host's Nyquist frequency are filtered away instead of folding back. Its latency (whole
    samples) is part of what the processor compensates on the dry path.
*/
class OversamplingProcessor : public IProcessorBase
{
public:
    static constexpr int factor = HalfBandOversampler::factor;

    explicit OversamplingProcessor (const PluginParameterState& state);

    const juce::String getName() const override { return "Oversampling"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;

    const HalfBandOversampler& getOversampler() const noexcept { return oversampling; }

private:
    void applyParameters() noexcept;

    const PluginParameterState& params;
    HalfBandOversampler oversampling;
    Saturation saturation;
    HarmonicTrim harmonicTrim;
};

} // namespace brantel
