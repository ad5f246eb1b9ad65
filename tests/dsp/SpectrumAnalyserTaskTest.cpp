/*
 * Feeds whole frames to the spectrum analyser's background task and checks the levels it offers
 * for display. A frame is averaged over its channels, windowed, transformed, turned into decibels,
 * mapped to the display range, spread over neighbouring bins and blended into the levels kept from
 * earlier frames, 15 % new to 85 % old. Because of that memory, tests either run enough frames to
 * settle or work out the single steps. ReferenceFrame repeats the calculation in a plain way for
 * comparison. prepare has to come first, as it sizes the frame, and display data is read under the
 * task's lock.
 */
#include "dsp/SpectrumAnalyserTask.h"

#include "AllocationCounter.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brantel::SpectrumAnalyserTask
{
namespace
{
    using Task = SpectrumAnalyserBackgroundTask;

    std::vector<float> displayCopy (const Task& task)
    {
        // The returned vector is built before the guard is released, so the caller can read it
        // later without holding the lock.
        const std::lock_guard<std::recursive_mutex> guard (task.getLock());
        return task.getDisplayLevels();
    }

    // Sends the same frame again and again, so the levels close in on that frame's own: after n
    // runs, 0.85^n of the starting distance is left.
    void runFrames (Task& task, const juce::AudioBuffer<float>& data, int frames)
    {
        for (int i = 0; i < frames; ++i)
            task.runTask (data);
    }

    // The display level a steady frame level (dB) settles at once the frame's peak is at or
    // below 14 dB.
    double mappedQuietLevel (double frameDb)
    {
        // Maps -100 dB to levelLow and 14 dB, which is levelHigh - 6, to levelHigh. A level of 6
        // dB gives 106 x 45 / 114 - 25 = 16.84.
        return (frameDb + 100.0) * (Task::levelHigh - Task::levelLow) / (Task::levelHigh - 6.0 + 100.0) + Task::levelLow;
    }

    // The expected frame size for a sample rate. It doubles from 48000 to 96000 Hz and again to
    // 192000 Hz, so the transform's bins stay 5.86 Hz apart at these three.
    struct RateCase
    {
        double sampleRate;
        int fftSize;
    };

    void PrintTo (const RateCase& c, std::ostream* os) { *os << c.sampleRate << " Hz"; }

    class SpectrumAnalyserTaskRates : public ::testing::TestWithParam<RateCase>
    {
    };
} // namespace

TEST_P (SpectrumAnalyserTaskRates, PrepareSizesTheFrameFromTheRate)
{
    const auto [rate, fftSize] = GetParam();
    Task task;

    int requested = 0, waitMs = 0;
    task.prepareTask (rate, 512, requested, waitMs);
    EXPECT_EQ (requested, fftSize);
    EXPECT_EQ (waitMs, 10);

    task.prepare (rate, 512, 2);
    EXPECT_EQ (task.getFFTSize(), fftSize);
    EXPECT_EQ (Task::fftSizeFor (rate), fftSize);

    const auto bins = fftSize / 2 + 1;
    EXPECT_EQ (task.getBinCount(), bins);

    // Held until the end of the test, because axis and levels are references into the task and are
    // read in place.
    const std::lock_guard<std::recursive_mutex> guard (task.getLock());
    const auto& axis = task.getFrequencyAxis();
    ASSERT_EQ (axis.size(), static_cast<size_t> (bins));
    // The axis divides by 2 x bins, not by the frame size: at 48000 Hz the spacing is 48000 / 8194
    // = 5.858 Hz and the last bin stands at about 23994.1 Hz, just below half the rate.
    for (int i = 0; i < bins; ++i)
        ASSERT_FLOAT_EQ (axis[static_cast<size_t> (i)], static_cast<float> (i * rate / (2.0 * bins))) << "bin " << i;
    EXPECT_LT (axis.back(), rate / 2.0);

    // After prepare alone the levels are 0; resetTask would put them at -100.
    const auto& levels = task.getDisplayLevels();
    ASSERT_EQ (levels.size(), static_cast<size_t> (bins));
    for (const auto v : levels)
        ASSERT_EQ (v, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, SpectrumAnalyserTaskRates,
                          ::testing::Values (RateCase { 44100.0, 8192 },
                                             RateCase { 48000.0, 8192 },
                                             RateCase { 88200.0, 16384 },
                                             RateCase { 96000.0, 16384 },
                                             RateCase { 192000.0, 32768 }));

TEST (SpectrumAnalyserTask, SilenceMovesFromTheResetFloorToTheBottomOfTheRange)
{
    Task task;
    task.prepare (48000.0, 512, 2);
    task.resetTask();
    for (const auto v : displayCopy (task))
        ASSERT_EQ (v, -100.0f);

    juce::AudioBuffer<float> silence (2, task.getFFTSize());
    silence.clear();

    // Each frame moves 15 % of the remaining way from -100 towards -25.
    for (int frame = 1; frame <= 40; ++frame)
    {
        task.runTask (silence);
        // The distance to levelLow starts at 75 and shrinks by 0.85 a frame: frame 1 shows -88.75
        // and frame 40 about -25.11.
        const auto expected = Task::levelLow + (-100.0 - Task::levelLow) * std::pow (0.85, frame);
        for (const auto v : displayCopy (task))
            ASSERT_NEAR (v, expected, 1.0e-3) << "frame " << frame;
    }

    runFrames (task, silence, 160);
    for (const auto v : displayCopy (task))
        ASSERT_NEAR (v, Task::levelLow, 1.0e-4);
}

namespace
{
    // The sine's frequency is bin x rate / frame size, so bin 100 at 48000 Hz is 585.9375 Hz. A
    // whole number of cycles then fits the frame and the peak falls on that one bin.
    struct SineCase
    {
        double sampleRate;
        int bin;
        float amplitude;
    };

    void PrintTo (const SineCase& c, std::ostream* os) { *os << c.sampleRate << " Hz, bin " << c.bin << ", amplitude " << c.amplitude; }

    class SpectrumAnalyserTaskSine : public ::testing::TestWithParam<SineCase>
    {
    };
} // namespace

TEST_P (SpectrumAnalyserTaskSine, SineCentredOnABinSettlesAtItsMappedLevel)
{
    const auto [rate, bin, amplitude] = GetParam();
    Task task;
    task.prepare (rate, 512, 2);
    const auto n = task.getFFTSize();
    const auto bins = task.getBinCount();

    const auto sine = test::makeSine (2, n, rate, bin * rate / n, amplitude);
    runFrames (task, sine, 200);

    // The normalised window keeps the sine's bin at amplitude * n / 2; scaled by 2 / bins.
    const auto frameDb = 20.0 * std::log10 (amplitude * n / static_cast<double> (bins));
    // Up to 14 dB the quiet mapping applies; a louder peak is put at the top of the range.
    const auto expected = frameDb <= Task::levelHigh - 6.0 ? mappedQuietLevel (frameDb) : Task::levelHigh;

    const auto levels = displayCopy (task);
    EXPECT_NEAR (levels[static_cast<size_t> (bin)], expected, 0.02);
    // Compared by value and not by position, since spreading can give a neighbour the same level:
    // bin 101 also looks back at bin 100.
    EXPECT_FLOAT_EQ (levels[static_cast<size_t> (bin)], *std::max_element (levels.begin(), levels.end()));
    // Well away from the sine, the window's leakage is far below it.
    EXPECT_LT (levels[static_cast<size_t> (bin / 2)], expected - 10.0);
    EXPECT_LT (levels[static_cast<size_t> (bin * 3)], expected - 10.0);
}

// At amplitude 1 the peak is 20 log10 (8192 / 4097) = 6.02 dB, or close to it at the larger frame
// sizes, and takes the quiet mapping. Amplitude 4 gives 18.06 dB, which is over 14 and so settles
// at the top of the range.
INSTANTIATE_TEST_SUITE_P (Signals, SpectrumAnalyserTaskSine,
                          ::testing::Values (SineCase { 48000.0, 100, 1.0f },
                                             SineCase { 44100.0, 57, 1.0f },
                                             SineCase { 96000.0, 300, 1.0f },
                                             SineCase { 192000.0, 1000, 1.0f },
                                             SineCase { 48000.0, 100, 4.0f }));

TEST (SpectrumAnalyserTask, FullScaleSineReadsAboutSixteenPointEight)
{
    // The figure the display's scale is designed around: +6 dB mapped with 14 dB as the top.
    const auto bins = Task::fftSizeFor (48000.0) / 2 + 1;
    // 8192 / 4097 is 6.02 dB, which maps to 106.02 x 45 / 114 - 25 = 16.85. No task runs here;
    // this checks the formula the sine test relies on.
    EXPECT_NEAR (mappedQuietLevel (20.0 * std::log10 (8192.0 / bins)), 16.8, 0.1);
}

namespace
{
    /** One frame written out step by step the plain way: JUCE's frequency-only transform,
        one logarithm per bin, the spreading range scanned bin by bin. */
    class ReferenceFrame
    {
    public:
        // memory starts at 0 because the task's levels do so after prepare; with another start the
        // first frames would not match.
        explicit ReferenceFrame (double sampleRate)
            : n (Task::fftSizeFor (sampleRate)),
              bins (n / 2 + 1),
              fft (juce::roundToInt (std::log2 (n))),
              window (static_cast<size_t> (n), juce::dsp::WindowingFunction<float>::triangular, true),
              memory (static_cast<size_t> (bins), 0.0f)
        {
        }

        const std::vector<float>& run (const juce::AudioBuffer<float>& data)
        {
            // JUCE's frequency-only transform needs twice the transform size as working room, so
            // only the first half is filled with samples.
            std::vector<float> work (static_cast<size_t> (2 * n), 0.0f);
            for (int i = 0; i < n; ++i)
            {
                for (int ch = 0; ch < data.getNumChannels(); ++ch)
                    work[static_cast<size_t> (i)] += data.getSample (ch, i);
                work[static_cast<size_t> (i)] /= static_cast<float> (data.getNumChannels());
            }
            window.multiplyWithWindowingTable (work.data(), static_cast<size_t> (n));
            fft.performFrequencyOnlyForwardTransform (work.data(), true);

            std::vector<float> levels (static_cast<size_t> (bins));
            for (int k = 0; k < bins; ++k)
                levels[static_cast<size_t> (k)] = juce::Decibels::gainToDecibels (work[static_cast<size_t> (k)] * 2.0f / static_cast<float> (bins), -100.0f);
            // A peak still at the -100 floor means silence and puts the bins at -25. Otherwise
            // levels are scaled against the larger of 14 dB and the peak, so a quiet frame stays
            // low, while a peak of 18.06 dB lands on 118.06 x 45 / 118.06 - 25 = 20.
            const auto peak = *std::max_element (levels.begin(), levels.end());
            for (auto& v : levels)
                v = peak == -100.0f ? -25.0f : (v + 100.0f) * 45.0f / (std::max (14.0f, peak) + 100.0f) - 25.0f;

            for (int k = 0; k < bins; ++k)
            {
                // A bin takes the highest level in a narrow range around it that widens with
                // frequency; upper itself is left out of the scan. Bin 1000 scans 997 to 1002 and
                // bin 0 only itself. The clamp keeps upper inside the vector for the last bins.
                const auto lower = std::max (0, static_cast<int> (k / 1.0027113));
                const auto upper = std::min (static_cast<int> (k * 1.0027113) + 1, bins - 1);
                auto m = levels[static_cast<size_t> (lower)];
                for (int j = lower; j < upper; ++j)
                    m = std::max (m, levels[static_cast<size_t> (j)]);
                // Starting from 0, a new level of 10 shows as 1.5 after one frame.
                memory[static_cast<size_t> (k)] = 0.15f * m + 0.85f * memory[static_cast<size_t> (k)];
            }
            return memory;
        }

    private:
        // Members are initialised in the order they are declared, so n and bins have to stay ahead
        // of those sized from them.
        const int n, bins;
        juce::dsp::FFT fft;
        juce::dsp::WindowingFunction<float> window;
        // Carries the levels from one run to the next. run returns it by reference, so the next
        // call changes what the caller holds.
        std::vector<float> memory;
    };

    class SpectrumAnalyserTaskReference : public ::testing::TestWithParam<double>
    {
    };
} // namespace

TEST_P (SpectrumAnalyserTaskReference, FramesMatchTheStepByStepComputation)
{
    const auto rate = GetParam();
    Task task;
    task.prepare (rate, 512, 2);
    ReferenceFrame reference (rate);

    // Noise over a wide level range, a loud sine over noise (peak above 14 dB), and a quiet one.
    auto loud = test::makeSine (2, task.getFFTSize(), rate, 1234.5, 6.0f);
    // The noise goes to the left channel alone; averaging with the right one halves it before the
    // transform.
    loud.addFrom (0, 0, test::makeNoise (1, task.getFFTSize(), 0.01f, 5), 0, 0, task.getFFTSize());
    const juce::AudioBuffer<float> frames[] = { test::makeNoise (2, task.getFFTSize(), 0.5f, 11),
                                                loud,
                                                test::makeSine (2, task.getFFTSize(), rate, 99.0, 0.001f) };

    // Task and reference both remember earlier frames, so they must get the same frames in the
    // same order. A mismatch in one frame would also carry over, weakened, into the next.
    for (const auto& frame : frames)
    {
        task.runTask (frame);
        const auto& expected = reference.run (frame);
        const auto actual = displayCopy (task);
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            ASSERT_NEAR (actual[k], expected[k], 2.0e-3) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, SpectrumAnalyserTaskReference, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

TEST (SpectrumAnalyserTask, SoundAfterASettledSilenceShowsAtOnceAndSilenceAgainDecays)
{
    Task task;
    task.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> silence (2, task.getFFTSize());
    silence.clear();
    // From 0 the levels come within about 25 x 0.85^400 of the bottom, far less than a float can
    // resolve there, so the display has come to rest.
    runFrames (task, silence, 400);
    const auto settled = displayCopy (task);

    // One frame of noise moves every bin off the bottom, the quietest too.
    task.runTask (test::makeNoise (2, task.getFFTSize(), 0.5f, 11));
    const auto afterNoise = displayCopy (task);
    for (size_t k = 0; k < afterNoise.size(); ++k)
        ASSERT_GT (afterNoise[k], settled[k] + 1.0f) << "bin " << k;

    // Silence pulls it back by 15 % of the way each frame, as before the noise.
    task.runTask (silence);
    const auto afterSilence = displayCopy (task);
    for (size_t k = 0; k < afterSilence.size(); ++k)
        ASSERT_NEAR (afterSilence[k], 0.85f * afterNoise[k] + 0.15f * Task::levelLow, 1.0e-4) << "bin " << k;
}

TEST (SpectrumAnalyserTask, OneChannelAndTwoIdenticalChannelsGiveTheSameSpectrum)
{
    Task mono, stereo;
    mono.prepare (48000.0, 512, 1);
    stereo.prepare (48000.0, 512, 2);

    const auto noise = test::makeNoise (1, mono.getFFTSize(), 0.3f, 7);
    juce::AudioBuffer<float> twice (2, noise.getNumSamples());
    twice.copyFrom (0, 0, noise, 0, 0, noise.getNumSamples());
    twice.copyFrom (1, 0, noise, 0, 0, noise.getNumSamples());

    runFrames (mono, noise, 5);
    runFrames (stereo, twice, 5);
    // Exact equality can be asked for because (x + x) / 2 is x in floating point, so both tasks
    // transform the same samples.
    EXPECT_EQ (displayCopy (mono), displayCopy (stereo));
}

TEST (SpectrumAnalyserTask, OppositeChannelsAverageToSilence)
{
    Task task;
    task.prepare (48000.0, 512, 2);
    task.resetTask();

    auto opposite = test::makeNoise (2, task.getFFTSize(), 0.5f, 3);
    // The right channel becomes the exact negative of the left, so the sums are 0 and not merely
    // small.
    opposite.copyFrom (1, 0, opposite, 0, 0, opposite.getNumSamples());
    opposite.applyGain (1, 0, opposite.getNumSamples(), -1.0f);

    task.runTask (opposite);
    // One step from -100 towards -25: -3.75 - 85 = -88.75.
    for (const auto v : displayCopy (task))
        ASSERT_FLOAT_EQ (v, 0.15f * Task::levelLow + 0.85f * -100.0f);
}

TEST (SpectrumAnalyserTask, AFrameAllocatesNothing)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        Task task;
        task.prepare (rate, 512, 2);
        const auto noise = test::makeNoise (2, task.getFFTSize());
        // This first frame runs before counting begins, so the test speaks for the frames that
        // follow it.
        task.runTask (noise);

        const test::ScopedAllocationCounter counter;
        runFrames (task, noise, 3);
        EXPECT_EQ (counter.count(), 0u) << rate;
    }
}

} // namespace brantel::SpectrumAnalyserTask
