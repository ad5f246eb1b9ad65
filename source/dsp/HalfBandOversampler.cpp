#include "HalfBandOversampler.h"

#include <cstring>

namespace brantel
{
namespace
{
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

    // Each tap eight times over, ready to load as a register of any width the kernels use.
    pairTaps.clear();
    for (int k = 0; k < centreLag; k += 2)
        for (int lane = 0; lane < 8; ++lane)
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
    kernels = &simd::activeKernels();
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

    const auto numPairs = static_cast<int> (up.pairTaps.size() / 8);
    // The odd outputs only see the centre tap, (lag - 1) / 2 host samples back.
    const auto oddOffset = upHistory - (up.centreLag - 1) / 2;

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto& line = upLines[ch];
        std::copy_n (input.getChannelPointer (ch), numSamples, line.data() + upHistory);
        kernels->upsample (line.data(), upHistory, up.pairTaps.data(), numPairs, oddOffset, up.centreTap,
                           oversampled.getWritePointer (static_cast<int> (ch)), numSamples);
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

    const auto numPairs = static_cast<int> (down.pairTaps.size() / 8);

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

        // Starting at the odd line's front makes each odd sample read downOddHistory samples old.
        kernels->downsample (evenLine.data(), oddLine.data(), downEvenHistory, down.pairTaps.data(), numPairs, down.centreTap,
                             output.getChannelPointer (ch), numSamples);

        keepHistory (evenLine, downEvenHistory, numSamples);
        keepHistory (oddLine, downOddHistory, numSamples);
    }
}

} // namespace brantel
