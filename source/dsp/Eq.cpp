#include "Eq.h"

#include <cmath>

namespace brantel
{
using foundation::eq::DoubleVec;

Eq::Eq (PluginParameterState& state, bool isInverse)
    : params (state),
      inverse (isInverse)
{
}

std::tuple<float, float, float, int, bool> Eq::getEQParams() const
{
    auto& bandParams = params.focusBand();
    const auto gainDB = bandParams.gain->get();
    return { bandParams.freq->get(),
             bandParams.q->get(),
             inverse ? -gainDB : gainDB,
             bandParams.type->getIndex(), // the choice value rounded to nearest
             bandParams.onOff->get() };
}

void Eq::applyParams() noexcept
{
    const auto [freq, q, gainDB, type, on] = getEQParams();
    band.setCutoffFrequency (static_cast<double> (freq));
    band.setQValue (static_cast<double> (q));
    band.setGain (gainDB <= -100.0f ? 0.0 : std::pow (10.0, static_cast<double> (gainDB) / 20.0));
    band.setFilterType (static_cast<foundation::eq::FilterType> (juce::jlimit (0, foundation::eq::numFilterTypes - 1, type)));
    band.setOn (on);
}

void Eq::prepare (const juce::dsp::ProcessSpec& spec)
{
    maxBlockSize = static_cast<int> (spec.maximumBlockSize);
    numPreparedChannels = static_cast<int> (spec.numChannels);
    const auto numVecChannels = (numPreparedChannels + 1) / 2;

    doubleBuffer.setSize (numPreparedChannels, maxBlockSize);
    vecBuffer.assign (static_cast<size_t> (numVecChannels * maxBlockSize), DoubleVec (0.0));
    vecChannels.resize (static_cast<size_t> (numVecChannels));
    for (int v = 0; v < numVecChannels; ++v)
        vecChannels[static_cast<size_t> (v)] = vecBuffer.data() + v * maxBlockSize;

    // The targets are set before prepare so that its snap starts playback at the current settings.
    applyParams();
    band.prepare (spec.sampleRate, maxBlockSize, numVecChannels);
}

void Eq::reset() noexcept
{
    band.reset();
}

void Eq::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    if (context.isBypassed || maxBlockSize == 0)
        return;

    applyParams();

    const auto numChannels = juce::jmin (static_cast<int> (block.getNumChannels()), numPreparedChannels);
    const auto numSamples = static_cast<int> (block.getNumSamples());
    // A host may exceed the promised block size; the band then sees it in prepared-size pieces.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        auto chunk = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (juce::jmin (maxBlockSize, numSamples - start)));
        processChunk (chunk, numChannels);
    }
}

void Eq::processChunk (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto numVecChannels = (numChannels + 1) / 2;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = block.getChannelPointer (static_cast<size_t> (ch));
        auto* wide = doubleBuffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            wide[i] = static_cast<double> (in[i]);
    }

    for (int v = 0; v < numVecChannels; ++v)
    {
        const auto* left = doubleBuffer.getReadPointer (2 * v);
        // An odd last channel rides alone in the lower lane; the upper lane carries silence.
        const auto* right = 2 * v + 1 < numChannels ? doubleBuffer.getReadPointer (2 * v + 1) : nullptr;
        auto* vec = vecChannels[static_cast<size_t> (v)];
        for (int i = 0; i < numSamples; ++i)
            vec[i] = DoubleVec { left[i], right != nullptr ? right[i] : 0.0 };
    }

    band.process (vecChannels.data(), numVecChannels, numSamples);

    alignas (16) double lanes[2];
    for (int v = 0; v < numVecChannels; ++v)
    {
        auto* left = block.getChannelPointer (static_cast<size_t> (2 * v));
        auto* right = 2 * v + 1 < numChannels ? block.getChannelPointer (static_cast<size_t> (2 * v + 1)) : nullptr;
        const auto* vec = vecChannels[static_cast<size_t> (v)];
        for (int i = 0; i < numSamples; ++i)
        {
            vec[i].store_aligned (lanes);
            left[i] = static_cast<float> (lanes[0]);
            if (right != nullptr)
                right[i] = static_cast<float> (lanes[1]);
        }
    }
}

} // namespace brantel
