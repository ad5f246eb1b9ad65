#include "SpectrumAnalyserTask.h"

namespace brantel::SpectrumAnalyserTask
{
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
    return static_cast<int> (juce::nextPowerOfTwo (static_cast<int> (sampleRate / 6.0)));
}

void SpectrumAnalyserBackgroundTask::prepareTask (double sampleRate, int, int& requestedBlockSize, int& waitMs)
{
    fftSize = fftSizeFor (sampleRate);
    const auto order = juce::roundToInt (std::log2 (fftSize));
    fft.emplace (order);
    // Normalised so the entries sum to fftSize: a windowed full-scale sine then keeps the
    // height it would have without a window.
    window.emplace (static_cast<size_t> (fftSize), juce::dsp::WindowingFunction<float>::triangular, true);

    fftInput.assign (static_cast<size_t> (fftSize), {});
    fftBuffer.setSize (1, 2 * fftSize);
    fftBuffer.clear();

    const std::lock_guard<std::recursive_mutex> guard (lock);

    binCount = fftSize / 2 + 1;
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

    auto* samples = fftBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (samples, data.getReadPointer (0), fftSize);
    if (numChannels > 1)
    {
        for (int ch = 1; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (samples, data.getReadPointer (ch), fftSize);
        juce::FloatVectorOperations::multiply (samples, 1.0f / static_cast<float> (numChannels), fftSize);
    }

    window->multiplyWithWindowingTable (samples, static_cast<size_t> (fftSize));

    for (int i = 0; i < fftSize; ++i)
        fftInput[static_cast<size_t> (i)] = { samples[i], 0.0f };
    auto* spectrum = reinterpret_cast<juce::dsp::Complex<float>*> (samples);
    fft->perform (fftInput.data(), spectrum, false);

    // The windowed sum of a full-scale sine is fftSize / 2; scaling by 2 / binCount brings it
    // to about 2, i.e. +6 dB.
    const auto scale = 2.0f / static_cast<float> (binCount);
    auto peak = floorDb;
    for (int k = 0; k < binCount; ++k)
    {
        const auto level = juce::Decibels::gainToDecibels (std::abs (spectrum[k]) * scale, floorDb);
        frameLevels[static_cast<size_t> (k)] = level;
        peak = std::max (peak, level);
    }

    // Stretch floor ... peak onto the display range; a quiet signal is stretched only up to
    // 14 dB so that it is not shown at full height.
    if (peak == floorDb)
    {
        std::fill (frameLevels.begin(), frameLevels.end(), levelLow);
    }
    else
    {
        const auto factor = (levelHigh - levelLow) / (std::max (levelHigh - 6.0f, peak) - floorDb);
        for (auto& v : frameLevels)
            v = (v - floorDb) * factor + levelLow;
    }

    const std::lock_guard<std::recursive_mutex> guard (lock);

    const auto lastBin = binCount - 1;
    for (int k = 0; k < binCount; ++k)
    {
        const auto lower = std::max (0, static_cast<int> (k / spreadStep));
        const auto upper = std::min (static_cast<int> (k * spreadStep) + 1, lastBin);

        auto loudest = frameLevels[static_cast<size_t> (lower)];
        for (int j = lower + 1; j < upper; ++j)
            loudest = std::max (loudest, frameLevels[static_cast<size_t> (j)]);

        const auto smoothed = newFrameWeight * loudest + (1.0f - newFrameWeight) * smoothingMemory[static_cast<size_t> (k)];
        displayLevels[static_cast<size_t> (k)] = smoothed;
        smoothingMemory[static_cast<size_t> (k)] = smoothed;
    }
}

void SpectrumAnalyserBackgroundTask::resetTask()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    std::fill (displayLevels.begin(), displayLevels.end(), floorDb);
    std::fill (smoothingMemory.begin(), smoothingMemory.end(), floorDb);
}

} // namespace brantel::SpectrumAnalyserTask
