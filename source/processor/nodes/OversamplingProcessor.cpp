#include "OversamplingProcessor.h"

namespace brantel
{
OversamplingProcessor::OversamplingProcessor (const PluginParameterState& state)
    : params (state)
{
}

void OversamplingProcessor::applyParameters() noexcept
{
    const auto harmonicsOn = params.harmonicOnOff->get();
    const auto kind = saturatorKindFromChoice (params.saturationType->getIndex());

    saturation.setEnabled (harmonicsOn);
    saturation.setKind (kind);
    for (const auto curve : saturatorCurves)
        saturation.setDrive (curve, params.driveOf (curve)->get());

    harmonicTrim.setEnabled (harmonicsOn && params.autoGainOnOff->get());
    harmonicTrim.setTarget (kind == SaturatorKind::none ? 0.0f : HarmonicTrim::trimDecibelsFor (kind, params.driveOf (kind)->get()));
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
    // Set first, so that playback starts at the present drives rather than gliding to them.
    applyParameters();
    saturation.prepare (oversampledSpec);
    harmonicTrim.prepare (oversampledSpec);

    // The filters' latency is whole host samples, so the conversion drops nothing.
    setLatencySamples (static_cast<int> (oversampling.getLatencyInSamples()));
}

void OversamplingProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    applyParameters();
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
