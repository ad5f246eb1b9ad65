#include "processor/nodes/SpectrumAnalyserProcessor.h"
#include "processor/PluginProcessor.h"

#include "AllocationCounter.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace brantel
{
namespace
{
    using Task = SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // The frequency of FFT bin `bin` at 48 kHz, so the sine sits exactly on it.
    double binFrequency (int bin) { return bin * rate / Task::fftSizeFor (rate); }

    /** Index of the loudest display level, read under the task's lock as the display does. */
    int loudestBin (Task& task)
    {
        const std::lock_guard<std::recursive_mutex> guard (task.getLock());
        const auto& levels = task.getDisplayLevels();
        if (levels.empty())
            return -1;
        return static_cast<int> (std::max_element (levels.begin(), levels.end()) - levels.begin());
    }

    // The spreading makes the loudest display bins a small cluster ending at the sine's bin.
    bool showsPeakAt (Task& task, int bin)
    {
        const auto loudest = loudestBin (task);
        return loudest <= bin && loudest >= bin - 2;
    }

    /** Feeds a sine through processBlock in blocks, as the graph would, continuing its phase. */
    struct SineFeeder
    {
        double frequency;
        int position = 0;
        // Made once, so that feeding allocates nothing of its own.
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block { 2, blockSize };

        void feed (juce::AudioProcessor& node, int numSamples)
        {
            for (int done = 0; done < numSamples; done += blockSize)
            {
                for (int i = 0; i < blockSize; ++i, ++position)
                {
                    const auto v = 0.5f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * position / rate));
                    block.setSample (0, i, v);
                    block.setSample (1, i, v);
                }
                node.processBlock (block, midi);
            }
        }
    };

    struct Analyser
    {
        Analyser()
        {
            node.setPlayConfigDetails (2, 2, rate, blockSize);
            node.prepareToPlay (rate, blockSize);
        }

        Task& task() { return node.getTask(); }

        SpectrumAnalyserProcessor node;
    };

    class SpectrumAnalyserProcessorBlocks : public ::testing::TestWithParam<int>
    {
    };
} // namespace

TEST_P (SpectrumAnalyserProcessorBlocks, AudioPassesThroughUntouched)
{
    const auto size = GetParam();
    SpectrumAnalyserProcessor node;
    EXPECT_EQ (node.getName(), "Spectrum Analyser");
    node.setPlayConfigDetails (2, 2, rate, size);
    node.prepareToPlay (rate, size);
    node.getTask().setShouldBeRunning (true);

    const auto input = test::makeNoise (2, 20000);
    const auto output = test::processInBlocks (node, input, size);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, SpectrumAnalyserProcessorBlocks, ::testing::Values (1, 37, 512, 4096));

TEST (SpectrumAnalyserProcessor, ProcessBlockAllocatesNothing)
{
    Analyser analyser;
    analyser.task().setShouldBeRunning (true);
    SineFeeder sine { binFrequency (100) };
    sine.feed (analyser.node, 512);

    const test::ScopedAllocationCounter counter;
    sine.feed (analyser.node, 100 * blockSize);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (SpectrumAnalyserProcessor, ProcessBlockDoesNotWaitForTheDisplayLock)
{
    Analyser analyser;
    analyser.task().setShouldBeRunning (true);

    // The display (this thread) holds the task's lock while the audio thread keeps going.
    std::unique_lock<std::recursive_mutex> displayHolds (analyser.task().getLock());
    auto audio = std::async (std::launch::async, [&] {
        SineFeeder sine { binFrequency (100) };
        sine.feed (analyser.node, 200 * blockSize);
    });
    const auto finished = audio.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    displayHolds.unlock();
    audio.wait();
    EXPECT_TRUE (finished);
}

TEST (SpectrumAnalyserProcessor, BackgroundThreadFollowsTheLatestAudio)
{
    Analyser analyser;
    auto& task = analyser.task();

    // Switched on first: only a running task is handed the audio.
    task.setShouldBeRunning (true);
    SineFeeder low { binFrequency (100) };
    low.feed (analyser.node, 2 * Task::fftSizeFor (rate));
    EXPECT_TRUE (task.isBackgroundTaskRunning());
    EXPECT_EQ (task.getBackgroundThread().getThreadName(), foundation::AudioUIBackgroundTask::threadName);
    ASSERT_TRUE (test::pumpUntil ([&] { return showsPeakAt (task, 100); }, 5000)) << loudestBin (task);

    // New audio replaces the old in the frames that follow.
    SineFeeder high { binFrequency (700) };
    high.feed (analyser.node, 2 * Task::fftSizeFor (rate));
    ASSERT_TRUE (test::pumpUntil ([&] { return showsPeakAt (task, 700); }, 5000)) << loudestBin (task);
}

TEST (SpectrumAnalyserProcessor, TheTwoAnalysersAreIndependent)
{
    Analyser input, output;
    EXPECT_EQ (&input.task().getBackgroundThread(), &output.task().getBackgroundThread());

    input.task().setShouldBeRunning (true);
    output.task().setShouldBeRunning (true);
    SineFeeder low { binFrequency (150) }, high { binFrequency (900) };
    low.feed (input.node, 2 * Task::fftSizeFor (rate));
    high.feed (output.node, 2 * Task::fftSizeFor (rate));
    ASSERT_TRUE (test::pumpUntil ([&] { return showsPeakAt (input.task(), 150) && showsPeakAt (output.task(), 900); }, 5000));

    // Stopping one leaves the other running; its smoothing memory stays its own.
    input.task().setShouldBeRunning (false);
    const auto levelsOf = [] (Task& task)
    {
        const std::lock_guard<std::recursive_mutex> guard (task.getLock());
        return task.getDisplayLevels();
    };
    const auto stoppedLevels = levelsOf (input.task());
    output.node.reset();
    ASSERT_TRUE (test::pumpUntil ([&] { return showsPeakAt (output.task(), 900); }, 5000));
    EXPECT_TRUE (output.task().isBackgroundTaskRunning());
    EXPECT_FALSE (input.task().isBackgroundTaskRunning());
    EXPECT_EQ (levelsOf (input.task()), stoppedLevels);
    EXPECT_TRUE (showsPeakAt (input.task(), 150));
}

TEST (SpectrumAnalyserProcessor, BothNodesOfThePluginSeeItsSignal)
{
    PluginProcessor plugin;
    plugin.setPlayConfigDetails (2, 2, rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);

    auto& input = plugin.getInputSpectrum();
    auto& output = plugin.getOutputSpectrum();
    EXPECT_NE (&input, &output);
    EXPECT_EQ (input.getFFTSize(), Task::fftSizeFor (rate));
    EXPECT_EQ (output.getFFTSize(), Task::fftSizeFor (rate));

    input.setShouldBeRunning (true);
    output.setShouldBeRunning (true);
    SineFeeder sine { binFrequency (250) };
    sine.feed (plugin, 3 * Task::fftSizeFor (rate));
    ASSERT_TRUE (test::pumpUntil ([&] { return showsPeakAt (input, 250) && showsPeakAt (output, 250); }, 5000))
        << loudestBin (input) << " " << loudestBin (output);
}

TEST (SpectrumAnalyserProcessor, ResetIsARequestThatPutsTheDisplayAtTheFloor)
{
    Analyser analyser;
    auto& task = analyser.task();

    // A host's audio thread resets the node while the display holds the lock: the reset must
    // not wait for it.
    std::future<void> reset;
    {
        const std::lock_guard<std::recursive_mutex> guard (task.getLock());
        reset = std::async (std::launch::async, [&] { analyser.node.reset(); });
        const auto returned = reset.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
        EXPECT_TRUE (returned);
        EXPECT_TRUE (task.isResetPending());
        EXPECT_EQ (task.getDisplayLevels()[10], 0.0f); // still as prepared
    }
    reset.wait();

    // Carried out off the audio thread: here, as the display switches the task on. (The lock
    // held meanwhile keeps the first frame from smoothing the levels before they are read.)
    {
        const std::lock_guard<std::recursive_mutex> guard (task.getLock());
        task.setShouldBeRunning (true);
        EXPECT_FALSE (task.isResetPending());
        EXPECT_EQ (task.getDisplayLevels()[10], -100.0f);
    }

    // And by the background thread while it runs. Without a reset, levels only ever approach
    // -25 from above (nothing maps below it); after one they climb towards it from -100.
    SineFeeder sine { binFrequency (300) };
    sine.feed (analyser.node, 2 * Task::fftSizeFor (rate));
    ASSERT_TRUE (test::pumpUntil ([&] { return showsPeakAt (task, 300); }, 5000));
    juce::AudioBuffer<float> silence (2, 2 * Task::fftSizeFor (rate));
    silence.clear();
    juce::MidiBuffer midi;
    analyser.node.processBlock (silence, midi);
    analyser.node.reset();
    EXPECT_TRUE (test::pumpUntil ([&] { return ! task.isResetPending(); }, 5000));
    {
        const std::lock_guard<std::recursive_mutex> guard (task.getLock());
        for (const auto v : task.getDisplayLevels())
            ASSERT_LT (v, -25.5f);
    }
    task.setShouldBeRunning (false);
}

TEST (SpectrumAnalyserProcessor, AudioBackgroundAndDisplayThreadsTogether)
{
    // Meant for the ThreadSanitizer build as much as for this one: audio writes, the shared
    // thread analyses, the display reads under the lock, and the message thread resets and
    // switches the task, all at once.
    Analyser analyser;
    auto& task = analyser.task();
    task.setShouldBeRunning (true);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        SineFeeder sine { binFrequency (400) };
        while (! stop.load())
            sine.feed (analyser.node, blockSize);
    });

    int switches = 0;
    const auto seen = test::pumpUntil ([&] {
        if (++switches % 20 == 0)
        {
            task.setShouldBeRunning (false);
            analyser.node.reset();
            task.setShouldBeRunning (true);
        }
        const std::lock_guard<std::recursive_mutex> guard (task.getLock());
        return task.getFrequencyAxis().size() == task.getDisplayLevels().size() && showsPeakAt (task, 400);
    }, 10000);

    stop.store (true);
    audio.join();
    EXPECT_TRUE (seen);
}

} // namespace brantel
