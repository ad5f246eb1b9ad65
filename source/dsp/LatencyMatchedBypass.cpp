#include "LatencyMatchedBypass.h"

namespace brantel
{
LatencyMatchedBypass::LatencyMatchedBypass (int maximumDelaySamples, double hostBypassFadeSeconds, double switchFadeSeconds)
    : hostFadeSeconds (hostBypassFadeSeconds),
      switchFadeSeconds (switchFadeSeconds),
      delayLine (maximumDelaySamples)
{
}

void LatencyMatchedBypass::prepare (double sampleRate, int maximumBlockSize)
{
    workBuffer.setSize (numChannels, juce::jmax (1, maximumBlockSize));
    delayLine.prepare (numChannels);
    hostBypassMix.reset (sampleRate, hostFadeSeconds);
    switchOffMix.reset (sampleRate, switchFadeSeconds);
    startSettled = true;
}

void LatencyMatchedBypass::setTargets (bool hostBypassed, bool effectOn) noexcept
{
    const auto hostTarget = hostBypassed ? 1.0f : 0.0f;
    const auto switchTarget = effectOn ? 0.0f : 1.0f;
    if (startSettled)
    {
        hostBypassMix.setCurrentAndTargetValue (hostTarget);
        switchOffMix.setCurrentAndTargetValue (switchTarget);
        effectStopped = ! effectOn;
        startSettled = false;
    }
    hostBypassMix.setTargetValue (hostTarget);
    switchOffMix.setTargetValue (switchTarget);
}

bool LatencyMatchedBypass::takeRestart() noexcept
{
    // Back on after standing still: the effect starts afresh, as after a reset, rather than from
    // the history it had when it stopped, and fades in from there.
    if (effectStopped && switchOffMix.getTargetValue() == 0.0f)
    {
        effectStopped = false;
        return true;
    }
    return false;
}

void LatencyMatchedBypass::processWithoutEffect (juce::AudioBuffer<float>& buffer) noexcept
{
    runDelayLine (buffer, 0, buffer.getNumSamples());
    hostBypassMix.setCurrentAndTargetValue (hostBypassMix.getTargetValue());
    switchOffMix.setCurrentAndTargetValue (switchOffMix.getTargetValue());
    effectStopped = switchOffMix.getTargetValue() == 1.0f;
}

bool LatencyMatchedBypass::prepareChannels (juce::AudioBuffer<float>& buffer, int start, int numSamples, float** channels) noexcept
{
    const auto bufferChannels = juce::jmin (buffer.getNumChannels(), numChannels);
    const auto fading = hostBypassMix.isSmoothing() || switchOffMix.isSmoothing();
    const auto effectTarget = hostBypassMix.getTargetValue() == 0.0f && switchOffMix.getTargetValue() == 0.0f;
    const auto inPlace = bufferChannels == numChannels && ! fading && effectTarget;

    // The effect works in place when its output is all that is heard; otherwise on a stereo
    // copy, while the buffer carries the delayed input.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (inPlace)
        {
            channels[ch] = buffer.getWritePointer (ch, start);
            continue;
        }

        channels[ch] = workBuffer.getWritePointer (ch);
        if (ch < bufferChannels)
            juce::FloatVectorOperations::copy (channels[ch], buffer.getReadPointer (ch, start), numSamples);
        else
            juce::FloatVectorOperations::clear (channels[ch], numSamples);
    }

    // Keeps the delay line full of recent input, so switching off continues seamlessly.
    if (inPlace)
        for (int ch = 0; ch < numChannels; ++ch)
            delayLine.push (ch, channels[ch], numSamples);
    else
        runDelayLine (buffer, start, numSamples);

    return inPlace;
}

void LatencyMatchedBypass::mixEffect (juce::AudioBuffer<float>& buffer, int start, int numSamples, float* const* channels, bool inPlace) noexcept
{
    if (inPlace)
        return;

    const auto bufferChannels = juce::jmin (buffer.getNumChannels(), numChannels);
    const auto fading = hostBypassMix.isSmoothing() || switchOffMix.isSmoothing();
    if (! fading)
    {
        if (hostBypassMix.getTargetValue() == 0.0f && switchOffMix.getTargetValue() == 0.0f)
            for (int ch = 0; ch < bufferChannels; ++ch)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (ch, start), channels[ch], numSamples);
    }
    else
    {
        // Both switches fade towards the same delayed input, so the effect is heard as much as
        // both let it through.
        for (int i = 0; i < numSamples; ++i)
        {
            const auto bypassed = 1.0f - (1.0f - hostBypassMix.getNextValue()) * (1.0f - switchOffMix.getNextValue());
            for (int ch = 0; ch < bufferChannels; ++ch)
            {
                auto* out = buffer.getWritePointer (ch, start);
                out[i] = channels[ch][i] + bypassed * (out[i] - channels[ch][i]);
            }
        }
    }

    // Off and faded out: from the next piece on the effect stands still and costs nothing.
    if (switchOffMix.getTargetValue() == 1.0f && ! switchOffMix.isSmoothing())
        effectStopped = true;
}

void LatencyMatchedBypass::runDelayLine (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const auto bufferChannels = juce::jmin (buffer.getNumChannels(), numChannels);
    for (int ch = 0; ch < bufferChannels; ++ch)
        delayLine.process (ch, buffer.getReadPointer (ch, start), buffer.getWritePointer (ch, start), numSamples);
}

} // namespace brantel
