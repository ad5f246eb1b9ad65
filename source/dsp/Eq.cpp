/*
 * Filters a float block in place with one equaliser band: channels are packed in pairs into
 * two-lane double vectors, run through the band and unpacked again. prepare() sizes the scratch
 * vectors that every later block goes through, so until it has run process() leaves the audio
 * alone. The settings are handed to the band afresh for each block, and a block longer than the
 * prepared size is cut into pieces.
 */
#include "Eq.h"

#include <cmath>

namespace brantel
{
using foundation::equaliser::DoubleVec;

Eq::Eq (bool isInverse)
    : inverse (isInverse)
{
}

// Negating the decibels inverts the linear gain: +6 dB (about 1.995) becomes -6 dB (about 0.501).
// It works on a copy, so the stored settings keep the caller's sign.
Eq::Band Eq::getAppliedBand() const noexcept
{
    auto applied = settings;
    if (inverse)
        applied.gainDB = -applied.gainDB;
    return applied;
}

void Eq::applyParams() noexcept
{
    const auto applied = getAppliedBand();
    band.setCutoffFrequency (static_cast<double> (applied.freqHz));
    band.setQValue (static_cast<double> (applied.q));
    // At -100 dB or below the gain becomes exactly 0 instead of a tiny factor. The test sees the
    // gain after the inverse's negation, so there a setting of +100 dB is what gives 0.
    band.setGain (applied.gainDB <= -100.0f ? 0.0 : std::pow (10.0, static_cast<double> (applied.gainDB) / 20.0));
    band.setFilterType (applied.type);
    band.setOn (on);
}

void Eq::prepare (const juce::dsp::ProcessSpec& spec)
{
    maxBlockSize = static_cast<int> (spec.maximumBlockSize);
    numPreparedChannels = static_cast<int> (spec.numChannels);
    // Rounds up so that an odd last channel gets a vector of its own: 3 channels need 2.
    const auto numVecChannels = (numPreparedChannels + 1) / 2;

    vecBuffer.assign (static_cast<size_t> (numVecChannels * maxBlockSize), DoubleVec (0.0));
    // These point into vecBuffer, so they must be rebuilt whenever it is resized. With a maximum
    // block of 512, the second pair starts at element 512.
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
    // The zero check also protects the loop below, whose step would be 0 and never advance.
    if (context.isBypassed || maxBlockSize == 0)
        return;

    applyParams();

    // Channels beyond the prepared count have no scratch vector and pass through unfiltered.
    const auto numChannels = juce::jmin (static_cast<int> (block.getNumChannels()), numPreparedChannels);
    const auto numSamples = static_cast<int> (block.getNumSamples());
    // A host may exceed the promised block size; the band then sees it in prepared-size pieces.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        // With 512 prepared, 1200 samples run as 512, 512 and 176.
        auto chunk = block.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (juce::jmin (maxBlockSize, numSamples - start)));
        processChunk (chunk, numChannels);
    }
}

void Eq::processChunk (juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto numVecChannels = (numChannels + 1) / 2;

    // A band at 0 dB (the default) costs only its glides: the audio is not even converted.
    if (band.isInert())
    {
        // The vectors still hold old data here; nothing is copied back, so whatever they contain
        // never reaches the output.
        band.process (vecChannels.data(), numVecChannels, numSamples);
        return;
    }

    // Float to double and back are exact and round-to-nearest respectively, whether one sample
    // at a time or four: the SSE conversions below give the same samples as plain casts.
    for (int v = 0; v < numVecChannels; ++v)
    {
        const auto* left = block.getChannelPointer (static_cast<size_t> (2 * v));
        // An odd last channel rides alone in the lower lane; the upper lane carries silence.
        const auto* right = 2 * v + 1 < numChannels ? block.getChannelPointer (static_cast<size_t> (2 * v + 1)) : nullptr;
        auto* vec = vecChannels[static_cast<size_t> (v)];

        int i = 0;
        if (right != nullptr)
        {
            // Ten samples take two rounds here and leave the last two to the scalar loop, which
            // also handles the whole of an unpaired channel.
            for (; i + 4 <= numSamples; i += 4)
            {
                const auto l = _mm_loadu_ps (left + i);
                const auto r = _mm_loadu_ps (right + i);
                // Interleaves to l0 r0 l1 r1. The conversion to double reads only the low two
                // floats, so the high pair is moved down for the second frame.
                const auto frames01 = _mm_unpacklo_ps (l, r);
                const auto frames23 = _mm_unpackhi_ps (l, r);
                vec[i] = DoubleVec (_mm_cvtps_pd (frames01));
                vec[i + 1] = DoubleVec (_mm_cvtps_pd (_mm_movehl_ps (frames01, frames01)));
                vec[i + 2] = DoubleVec (_mm_cvtps_pd (frames23));
                vec[i + 3] = DoubleVec (_mm_cvtps_pd (_mm_movehl_ps (frames23, frames23)));
            }
        }
        // _mm_set_pd takes the upper lane first, hence right before left.
        for (; i < numSamples; ++i)
            vec[i] = DoubleVec (_mm_set_pd (right != nullptr ? static_cast<double> (right[i]) : 0.0, static_cast<double> (left[i])));
    }

    band.process (vecChannels.data(), numVecChannels, numSamples);

    alignas (16) double lanes[2];
    for (int v = 0; v < numVecChannels; ++v)
    {
        auto* left = block.getChannelPointer (static_cast<size_t> (2 * v));
        auto* right = 2 * v + 1 < numChannels ? block.getChannelPointer (static_cast<size_t> (2 * v + 1)) : nullptr;
        const auto* vec = vecChannels[static_cast<size_t> (v)];

        int i = 0;
        if (right != nullptr)
        {
            for (; i + 4 <= numSamples; i += 4)
            {
                // Each conversion leaves its two floats in the low half, so joining two gives l0
                // r0 l1 r1; the shuffles then pick the even places for left and the odd ones for
                // right.
                const auto frames01 = _mm_movelh_ps (_mm_cvtpd_ps (vec[i]), _mm_cvtpd_ps (vec[i + 1]));
                const auto frames23 = _mm_movelh_ps (_mm_cvtpd_ps (vec[i + 2]), _mm_cvtpd_ps (vec[i + 3]));
                _mm_storeu_ps (left + i, _mm_shuffle_ps (frames01, frames23, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (right + i, _mm_shuffle_ps (frames01, frames23, _MM_SHUFFLE (3, 1, 3, 1)));
            }
        }
        for (; i < numSamples; ++i)
        {
            vec[i].store_aligned (lanes);
            left[i] = static_cast<float> (lanes[0]);
            if (right != nullptr)
                right[i] = static_cast<float> (lanes[1]);
        }
    }
}

} // namespace brantel
