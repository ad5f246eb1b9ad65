#pragma once

#include "foundation/threads/AudioUIBackgroundTask.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace brantel::SpectrumAnalyserTask
{
/**
    Turns the latest audio of one analyser node into a smoothed, display-ready magnitude
    spectrum on the shared background thread.

    Display levels are decibels mapped onto levelLow ... levelHigh; the spectrum display reads
    them, with the frequency axis, while holding getLock().
*/
class SpectrumAnalyserBackgroundTask : public foundation::AudioUIBackgroundTask
{
public:
    static constexpr float levelLow = -25.0f;
    static constexpr float levelHigh = 20.0f;
    static constexpr float floorDb = -100.0f;
    static constexpr int frameIntervalMs = 10;
    // 2^(1/256): each display bin takes the loudest frame bin within a 1/256-octave step.
    static constexpr double spreadStep = 1.0027113;
    static constexpr float newFrameWeight = 0.15f;

    SpectrumAnalyserBackgroundTask();
    ~SpectrumAnalyserBackgroundTask() override;

    /** The power of two at or above a sixth of a second of audio. */
    static int fftSizeFor (double sampleRate);

    void prepareTask (double sampleRate, int samplesPerBlock, int& requestedBlockSize, int& waitMs) override;
    void runTask (const juce::AudioBuffer<float>& data) override;
    void resetTask() override;

    int getFFTSize() const noexcept { return fftSize; }
    int getBinCount() const noexcept { return binCount; }

    /** Hold getLock() while reading these; prepareTask() resizes them under it. */
    const std::vector<float>& getFrequencyAxis() const noexcept { return frequencyAxis; }
    const std::vector<float>& getDisplayLevels() const noexcept { return displayLevels; }
    std::recursive_mutex& getLock() const noexcept { return lock; }

private:
    void computeFrameLevels();
    /** Returns how far the display moved, at most, in any bin. */
    float spreadAndSmooth();
    float getIdleLevel() const noexcept override;

    int fftSize = 0;
    int binCount = 0;
    std::optional<juce::dsp::WindowingFunction<float>> window;

    // FFTW's real-input transform, planned once per size; its arrays are FFTW's own, aligned as
    // its vector code wants.
    struct Transform;
    std::unique_ptr<Transform> transform;

    // Each display bin k takes the loudest frame level in [spreadLower[k], spreadUpper[k]). A
    // table of maxima over runs of 1, 2, 4 ... bins (each row from the one before, in vector
    // loops) gives any range's as the larger of two overlapping runs: spreadRow[k] is the row
    // of the longest run that fits in k's range. Branch-free, where a running maximum over a
    // queue of candidates mispredicts on every bin.
    std::vector<int> spreadLower, spreadUpper, spreadRow;
    std::vector<float> runMaxima;
    int runRows = 0;

    std::vector<float> frequencyAxis;
    std::vector<float> frameLevels;
    std::vector<float> displayLevels;
    std::vector<float> smoothingMemory;

    // Silence gives every frame the same levels; once the display stops moving under them, the
    // frames that would only repeat it are skipped.
    bool settledInSilence = false;

    mutable std::recursive_mutex lock;
};

} // namespace brantel::SpectrumAnalyserTask
