#include "HalfBandOversampler.h"

#include <xsimd/xsimd.hpp>

#include <cstring>

namespace brantel
{
namespace
{
    using Vec4 = xsimd::batch<float, xsimd::sse2>;

    /**
        Four independent outputs per register and Groups registers per pass, so the additions
        of different outputs overlap in the pipeline while each output still sums its pairs
        outermost first, exactly as JUCE's loop does (so the results agree bit for bit).

        acc[g] lane j = sum over p of taps[p] * (line[4g + j + p] + line[mirror + 4g + j - p]).
        taps4 holds each pair tap four times over.
    */
    template <int Groups>
    inline void pairSums (const float* line, int mirror, const float* taps4, int numPairs, Vec4 (&acc)[Groups]) noexcept
    {
        for (auto& a : acc)
            a = Vec4 (0.0f);

        for (int p = 0; p < numPairs; ++p)
        {
            const auto tap = Vec4::load_unaligned (taps4 + 4 * p);
            for (int g = 0; g < Groups; ++g)
                acc[g] += (Vec4::load_unaligned (line + 4 * g + p) + Vec4::load_unaligned (line + mirror + 4 * g - p)) * tap;
        }
    }

    inline float pairSum (const float* line, int mirror, const float* taps4, int numPairs) noexcept
    {
        auto out = 0.0f;
        for (int p = 0; p < numPairs; ++p)
            out += (line[p] + line[mirror - p]) * taps4[4 * p];
        return out;
    }

    /** Drops the block and keeps the last `history` samples at the front of the line. */
    inline void keepHistory (std::vector<float>& line, int history, size_t numSamples) noexcept
    {
        std::memmove (line.data(), line.data() + numSamples, sizeof (float) * static_cast<size_t> (history));
    }
} // namespace

void HalfBandOversampler::HalfBand::design (float transitionWidth, float stopbandDb, float scale)
{
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* fir = coefficients->getRawCoefficients();
    const auto order = static_cast<int> (coefficients->getFilterOrder());

    // The polyphase split below relies on these: odd taps zero (bar the centre), odd centre index.
    jassert (order % 4 == 2);

    centreLag = order / 2;
    centreTap = fir[centreLag] * scale;

    // Each tap four times over, ready to load as a register.
    pairTaps.clear();
    for (int k = 0; k < centreLag; k += 2)
        for (int lane = 0; lane < 4; ++lane)
            pairTaps.push_back (fir[k] * scale);
}

HalfBandOversampler::HalfBandOversampler()
{
    // The up filter sees a zero-stuffed signal, so it has twice the gain; a power of two changes
    // no rounding, so folding it into the taps keeps the results equal to JUCE's.
    up.design (transitionWidthUp, stopbandDbUp, 2.0f);
    down.design (transitionWidthDown, stopbandDbDown, 1.0f);

    // JUCE would add a Thiran all-pass to round a fractional latency up to whole host samples;
    // these two designs (orders 118 and 78) already sum to a whole 49, so it never runs there
    // and is not needed here.
    jassert ((up.order() + down.order()) % (2 * factor) == 0);
    latency = static_cast<float> (up.order() + down.order()) * 0.5f / static_cast<float> (factor);
}

void HalfBandOversampler::prepare (int numChannels, int maximumHostSamplesToUse)
{
    maximumHostSamples = maximumHostSamplesToUse;
    const auto channels = static_cast<size_t> (numChannels);

    upHistory = up.centreLag;
    downEvenHistory = down.centreLag;
    downOddHistory = (down.centreLag + 1) / 2;

    const auto lines = [&] (int history) {
        return std::vector<std::vector<float>> (channels, std::vector<float> (static_cast<size_t> (history + maximumHostSamples), 0.0f));
    };
    upLines = lines (upHistory);
    downEvenLines = lines (downEvenHistory);
    downOddLines = lines (downOddHistory);

    oversampled.setSize (numChannels, factor * maximumHostSamples);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto* lines : { &upLines, &downEvenLines, &downOddLines })
        for (auto& line : *lines)
            std::fill (line.begin(), line.end(), 0.0f);

    oversampled.clear();
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    if (maximumHostSamples == 0)
        return {};

    // Past the prepared size the lines have no room: the excess is left out, never written past.
    jassert (input.getNumSamples() <= static_cast<size_t> (maximumHostSamples));
    const auto numSamples = juce::jmin (input.getNumSamples(), static_cast<size_t> (maximumHostSamples));
    const auto numChannels = juce::jmin (input.getNumChannels(), upLines.size());

    const auto numPairs = static_cast<int> (up.pairTaps.size() / 4);
    const auto* taps = up.pairTaps.data();
    const auto mirror = upHistory;
    // The odd outputs only see the centre tap, (lag - 1) / 2 host samples back.
    const auto oddOffset = upHistory - (up.centreLag - 1) / 2;
    const auto centre = Vec4 (up.centreTap);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto& line = upLines[ch];
        std::copy_n (input.getChannelPointer (ch), numSamples, line.data() + upHistory);
        const auto* x = line.data();
        auto* out = oversampled.getWritePointer (static_cast<int> (ch));

        size_t i = 0;
        const auto storeInterleaved = [&] (Vec4 even, size_t at) {
            const auto odd = Vec4::load_unaligned (x + at + static_cast<size_t> (oddOffset)) * centre;
            xsimd::zip_lo (even, odd).store_unaligned (out + 2 * at);
            xsimd::zip_hi (even, odd).store_unaligned (out + 2 * at + 4);
        };
        for (; i + 16 <= numSamples; i += 16)
        {
            Vec4 acc[4];
            pairSums (x + i, mirror, taps, numPairs, acc);
            for (size_t g = 0; g < 4; ++g)
                storeInterleaved (acc[g], i + 4 * g);
        }
        for (; i + 4 <= numSamples; i += 4)
        {
            Vec4 acc[1];
            pairSums (x + i, mirror, taps, numPairs, acc);
            storeInterleaved (acc[0], i);
        }
        for (; i < numSamples; ++i)
        {
            out[2 * i] = pairSum (x + i, mirror, taps, numPairs);
            out[2 * i + 1] = x[i + static_cast<size_t> (oddOffset)] * up.centreTap;
        }

        keepHistory (line, upHistory, numSamples);
    }

    return juce::dsp::AudioBlock<float> (oversampled).getSubsetChannelBlock (0, numChannels).getSubBlock (0, factor * numSamples);
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    if (maximumHostSamples == 0)
        return;

    jassert (output.getNumSamples() <= static_cast<size_t> (maximumHostSamples));
    const auto numSamples = juce::jmin (output.getNumSamples(), static_cast<size_t> (maximumHostSamples));
    const auto numChannels = juce::jmin (output.getNumChannels(), downEvenLines.size());

    const auto numPairs = static_cast<int> (down.pairTaps.size() / 4);
    const auto* taps = down.pairTaps.data();
    const auto mirror = downEvenHistory;
    const auto centre = Vec4 (down.centreTap);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto& evenLine = downEvenLines[ch];
        auto& oddLine = downOddLines[ch];
        const auto* in = oversampled.getReadPointer (static_cast<int> (ch));
        auto* evens = evenLine.data() + downEvenHistory;
        auto* odds = oddLine.data() + downOddHistory;
        for (size_t i = 0; i < numSamples; ++i)
        {
            evens[i] = in[2 * i];
            odds[i] = in[2 * i + 1];
        }

        const auto* x = evenLine.data();
        // Starting at the line's front makes the odd sample read downOddHistory samples old.
        const auto* o = oddLine.data();
        auto* out = output.getChannelPointer (ch);

        size_t i = 0;
        for (; i + 16 <= numSamples; i += 16)
        {
            Vec4 acc[4];
            pairSums (x + i, mirror, taps, numPairs, acc);
            for (size_t g = 0; g < 4; ++g)
                (acc[g] + Vec4::load_unaligned (o + i + 4 * g) * centre).store_unaligned (out + i + 4 * g);
        }
        for (; i + 4 <= numSamples; i += 4)
        {
            Vec4 acc[1];
            pairSums (x + i, mirror, taps, numPairs, acc);
            (acc[0] + Vec4::load_unaligned (o + i) * centre).store_unaligned (out + i);
        }
        for (; i < numSamples; ++i)
            out[i] = pairSum (x + i, mirror, taps, numPairs) + o[i] * down.centreTap;

        keepHistory (evenLine, downEvenHistory, numSamples);
        keepHistory (oddLine, downOddHistory, numSamples);
    }
}

} // namespace brantel
