#include "SpectrumAnalyserTask.h"

#include <fftw3.h>

#include <cstdint>
#include <cstring>

namespace brantel::SpectrumAnalyserTask
{
namespace
{
    inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    inline float floatOf (std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    /** log10 of a positive finite float, within a few units in the last place for normal
        numbers; subnormals come out below log10 of the smallest normal float, which is all a
        level floored at -100 dB needs.

        A frame takes one logarithm per bin, and the library's log10f, called once per value,
        was a fifth of the frame's cost. This one is inline and branch-free so the loop over
        the bins vectorises: x = 2^e * m with m in [sqrt(1/2), sqrt(2)), and
        ln m = 2 atanh (s), s = (m - 1) / (m + 1), |s| < 0.172, summed to s^9.
    */
    inline float log10OfPositive (float x) noexcept
    {
        constexpr std::uint32_t sqrtHalfBits = 0x3f3504f3u;
        const auto bits = bitsOf (x);
        // Offsetting by sqrt(1/2) first makes the exponent field round to the nearest power of two.
        const auto offset = bits - sqrtHalfBits;
        const auto exponent = static_cast<std::int32_t> (offset) >> 23;
        const auto mantissa = floatOf (bits - (offset & 0xff800000u));

        const auto s = (mantissa - 1.0f) / (mantissa + 1.0f);
        const auto s2 = s * s;
        const auto lnMantissa = s * (2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f)))));

        constexpr auto log10OfTwo = 0.30102999566f;
        constexpr auto log10OfE = 0.43429448190f;
        return static_cast<float> (exponent) * log10OfTwo + lnMantissa * log10OfE;
    }
    // FFTW's planner is not thread-safe, and instances of the plug-in may plan at once.
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        return lock;
    }

    /** A mono mix whose peak is below this gives no bin above the floor: a bin's magnitude is
        at most the peak times the window's sum, which the scale takes to the peak plus 12 dB. */
    const float silentPeak = std::pow (10.0f, (SpectrumAnalyserBackgroundTask::floorDb - 12.1f) / 20.0f);
} // namespace

struct SpectrumAnalyserBackgroundTask::Transform
{
    explicit Transform (int size)
        : input (fftwf_alloc_real (static_cast<size_t> (size))),
          output (fftwf_alloc_complex (static_cast<size_t> (size / 2 + 1)))
    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        // Estimated rather than measured: measuring would run trial transforms for a while on
        // the message thread at every prepare.
        plan = fftwf_plan_dft_r2c_1d (size, input, output, FFTW_ESTIMATE);
        std::fill (input, input + size, 0.0f);
    }

    ~Transform()
    {
        const std::lock_guard<std::mutex> guard (plannerLock());
        fftwf_destroy_plan (plan);
        fftwf_free (output);
        fftwf_free (input);
    }

    float* const input;
    fftwf_complex* const output;
    fftwf_plan plan {};

    JUCE_DECLARE_NON_COPYABLE (Transform)
};

SpectrumAnalyserBackgroundTask::SpectrumAnalyserBackgroundTask()
    : foundation::AudioUIBackgroundTask ("Spectrum Analyser Background Task")
{
}

SpectrumAnalyserBackgroundTask::~SpectrumAnalyserBackgroundTask()
{
    setShouldBeRunning (false);
}

int SpectrumAnalyserBackgroundTask::fftSizeFor (double sampleRate)
{
    return juce::nextPowerOfTwo (static_cast<int> (sampleRate / 6.0));
}

void SpectrumAnalyserBackgroundTask::prepareTask (double sampleRate, int, int& requestedBlockSize, int& waitMs)
{
    fftSize = fftSizeFor (sampleRate);
    binCount = fftSize / 2 + 1;
    transform = std::make_unique<Transform> (fftSize);
    settledInSilence = false;

    // Normalised so the entries sum to fftSize: a windowed full-scale sine then keeps the
    // height it would have without a window.
    window.emplace (static_cast<size_t> (fftSize), juce::dsp::WindowingFunction<float>::triangular, true);

    spreadLower.resize (static_cast<size_t> (binCount));
    spreadUpper.resize (static_cast<size_t> (binCount));
    spreadRow.resize (static_cast<size_t> (binCount));
    runRows = 1;
    for (int k = 0; k < binCount; ++k)
    {
        const auto lower = std::max (0, static_cast<int> (k / spreadStep));
        // Never empty: the last bin's range ends at it but starts well below it.
        const auto upper = std::max (lower + 1, std::min (static_cast<int> (k * spreadStep) + 1, binCount - 1));
        spreadLower[static_cast<size_t> (k)] = lower;
        spreadUpper[static_cast<size_t> (k)] = upper;
        auto row = 0;
        while ((2 << row) <= upper - lower)
            ++row;
        spreadRow[static_cast<size_t> (k)] = row;
        runRows = std::max (runRows, row + 1);
    }
    runMaxima.assign (static_cast<size_t> (runRows * binCount), 0.0f);

    const std::lock_guard<std::recursive_mutex> guard (lock);

    // Spaced by rate / (2 * binCount), a little under rate / fftSize; the display is drawn
    // against this axis, so it is kept as it is.
    frequencyAxis.resize (static_cast<size_t> (binCount));
    for (int i = 0; i < binCount; ++i)
        frequencyAxis[static_cast<size_t> (i)] = static_cast<float> (i * sampleRate / (2.0 * binCount));

    frameLevels.assign (static_cast<size_t> (binCount), 0.0f);
    displayLevels.assign (static_cast<size_t> (binCount), 0.0f);
    smoothingMemory.assign (static_cast<size_t> (binCount), 0.0f);

    requestedBlockSize = fftSize;
    waitMs = frameIntervalMs;
}

void SpectrumAnalyserBackgroundTask::runTask (const juce::AudioBuffer<float>& data)
{
    const auto numChannels = data.getNumChannels();
    if (numChannels == 0 || fftSize == 0)
        return;
    jassert (data.getNumSamples() >= fftSize);

    auto* samples = transform->input;
    juce::FloatVectorOperations::copy (samples, data.getReadPointer (0), fftSize);
    if (numChannels > 1)
    {
        for (int ch = 1; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (samples, data.getReadPointer (ch), fftSize);
        juce::FloatVectorOperations::multiply (samples, 1.0f / static_cast<float> (numChannels), fftSize);
    }

    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, fftSize);
    if (juce::jmax (-range.getStart(), range.getEnd()) < silentPeak)
    {
        // What the transform would give: every bin at the floor, mapped to the bottom of the range.
        if (settledInSilence)
            return;
        std::fill (frameLevels.begin(), frameLevels.end(), levelLow);
        settledInSilence = spreadAndSmooth() <= 1.0e-5f;
        return;
    }

    settledInSilence = false;
    window->multiplyWithWindowingTable (samples, static_cast<size_t> (fftSize));
    computeFrameLevels();
    spreadAndSmooth();
}

float SpectrumAnalyserBackgroundTask::getIdleLevel() const noexcept
{
    // Each channel below it keeps the mono mix below it too.
    return settledInSilence ? silentPeak : 0.0f;
}

void SpectrumAnalyserBackgroundTask::computeFrameLevels()
{
    fftwf_execute (transform->plan);

    const auto* x = transform->output;
    // Holds each bin's power first, then its level in dB, then its display-mapped level.
    auto* bins = frameLevels.data();
    for (int k = 0; k < binCount; ++k)
        bins[k] = x[k][0] * x[k][0] + x[k][1] * x[k][1];

    // 20 log10 (|X| * 2 / binCount), taken as 10 log10 (|X|^2) plus the scale in dB so that no
    // square root is needed. A full-scale sine's bin is about fftSize / 2 before the scale.
    // A power of 0 comes out near -380 dB and meets the floor like any other tiny value.
    const auto scaleDb = 20.0f * std::log10 (2.0f / static_cast<float> (binCount));
    for (int k = 0; k < binCount; ++k)
        bins[k] = std::max (floorDb, 10.0f * log10OfPositive (bins[k]) + scaleDb);

    const auto peak = juce::FloatVectorOperations::findMaximum (frameLevels.data(), binCount);

    // Stretch floor ... peak onto the display range; a quiet signal is stretched only up to
    // 14 dB so that it is not drawn at full height.
    if (peak == floorDb)
    {
        std::fill (frameLevels.begin(), frameLevels.end(), levelLow);
        return;
    }

    const auto factor = (levelHigh - levelLow) / (std::max (levelHigh - 6.0f, peak) - floorDb);
    for (int k = 0; k < binCount; ++k)
        bins[k] = (bins[k] - floorDb) * factor + levelLow;
}

float SpectrumAnalyserBackgroundTask::spreadAndSmooth()
{
    // Raw pointers and a local count, so the compiler need not reload members that the stores
    // could alias.
    const auto numBins = binCount;
    auto* runs = runMaxima.data();
    std::copy (frameLevels.begin(), frameLevels.end(), runs);
    // Row r holds the maximum over the 2^r bins from each bin on, where they fit.
    for (int r = 1; r < runRows; ++r)
    {
        const auto* previous = runs + (r - 1) * numBins;
        auto* row = runs + r * numBins;
        const auto half = 1 << (r - 1);
        for (int i = 0; i + 2 * half <= numBins; ++i)
            row[i] = std::max (previous[i], previous[i + half]);
    }

    const auto* lowerEnds = spreadLower.data();
    const auto* upperEnds = spreadUpper.data();
    const auto* rows = spreadRow.data();
    auto* display = displayLevels.data();
    auto* memory = smoothingMemory.data();
    float largestMove = 0.0f;

    const std::lock_guard<std::recursive_mutex> guard (lock);

    for (int k = 0; k < numBins; ++k)
    {
        // Two runs of the row's length, one from each end of the range, cover it between them.
        const auto* row = runs + rows[k] * numBins;
        const auto loudest = std::max (row[lowerEnds[k]], row[upperEnds[k] - (1 << rows[k])]);
        const auto smoothed = newFrameWeight * loudest + (1.0f - newFrameWeight) * memory[k];
        largestMove = std::max (largestMove, std::abs (smoothed - display[k]));
        display[k] = smoothed;
        memory[k] = smoothed;
    }
    return largestMove;
}

void SpectrumAnalyserBackgroundTask::resetTask()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    std::fill (displayLevels.begin(), displayLevels.end(), floorDb);
    std::fill (smoothingMemory.begin(), smoothingMemory.end(), floorDb);
    settledInSilence = false;
}

} // namespace brantel::SpectrumAnalyserTask
