#include "foundation/threads/AudioUIBackgroundTask.h"

#include "AllocationCounter.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace brantel::foundation
{
namespace
{
    /** Records what the background thread handed it. */
    class ProbeTask : public AudioUIBackgroundTask
    {
    public:
        explicit ProbeTask (int blockToRequest) : AudioUIBackgroundTask ("Probe"), requested (blockToRequest) {}
        ~ProbeTask() override { setShouldBeRunning (false); }

        void prepareTask (double, int, int& requestedBlockSize, int& waitMs) override
        {
            wasRunningDuringPrepare = isBackgroundTaskRunning();
            requestedBlockSize = requested;
            waitMs = 1;
        }

        void runTask (const juce::AudioBuffer<float>& data) override
        {
            const std::lock_guard<std::mutex> guard (mutex);
            lastData.makeCopyOf (data);
            lastThreadName = juce::Thread::getCurrentThread() != nullptr ? juce::Thread::getCurrentThread()->getThreadName() : juce::String();
            ++runs;
        }

        int runCount() const
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return runs;
        }

        juce::AudioBuffer<float> data() const
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return lastData;
        }

        juce::String threadName() const
        {
            const std::lock_guard<std::mutex> guard (mutex);
            return lastThreadName;
        }

        float getIdleLevel() const noexcept override { return idleLevel.load(); }

        bool wasRunningDuringPrepare = true;
        std::atomic<float> idleLevel { 0.0f };

    private:
        const int requested;
        mutable std::mutex mutex;
        juce::AudioBuffer<float> lastData;
        juce::String lastThreadName;
        int runs = 0;
    };

    // Sample n of the stream is n on channel 0 and -n on channel 1, so a run's data tells
    // exactly which stretch of the stream it saw (integers are exact in float up to 2^24).
    void pushRamp (AudioUIBackgroundTask& task, int totalSamples, int blockSize, int first = 0)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, totalSamples - start);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
            for (int i = 0; i < n; ++i)
            {
                view.setSample (0, i, static_cast<float> (first + start + i));
                view.setSample (1, i, -static_cast<float> (first + start + i));
            }
            task.pushSamples (view);
        }
    }

    void waitForRuns (const ProbeTask& task, int runs)
    {
        ASSERT_TRUE (test::pumpUntil ([&] { return task.runCount() >= runs; }, 5000));
    }

    /** Waits for a run whose newest sample on channel 0 is the given one. */
    void waitForNewest (const ProbeTask& task, float newest)
    {
        ASSERT_TRUE (test::pumpUntil ([&]
                                      {
                                          const auto data = task.data();
                                          return data.getNumSamples() > 0 && data.getSample (0, data.getNumSamples() - 1) == newest;
                                      },
                                      5000));
    }

    struct RingCase
    {
        int blockSize;
        int totalSamples;
    };

    void PrintTo (const RingCase& c, std::ostream* os) { *os << "blocks of " << c.blockSize << ", " << c.totalSamples << " samples"; }

    class AudioUIBackgroundTaskRing : public ::testing::TestWithParam<RingCase>
    {
    };
} // namespace

TEST_P (AudioUIBackgroundTaskRing, RunSeesTheLatestRequestedSamplesOfEveryChannel)
{
    constexpr int requested = 1024;
    const auto [blockSize, total] = GetParam();

    ProbeTask task (requested);
    task.prepare (48000.0, blockSize, 2);
    task.setShouldBeRunning (true);
    pushRamp (task, total, blockSize);
    waitForNewest (task, static_cast<float> (total - 1));

    const auto data = task.data();
    ASSERT_EQ (data.getNumChannels(), 2);
    ASSERT_EQ (data.getNumSamples(), requested);

    // Oldest first; before enough audio has arrived the stretch starts with silence.
    for (int i = 0; i < requested; ++i)
    {
        const auto streamIndex = total - requested + i;
        const auto expected = streamIndex < 0 ? 0.0f : static_cast<float> (streamIndex);
        ASSERT_EQ (data.getSample (0, i), expected) << "sample " << i;
        ASSERT_EQ (data.getSample (1, i), -expected) << "sample " << i;
    }
    EXPECT_EQ (task.threadName(), AudioUIBackgroundTask::threadName);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, AudioUIBackgroundTaskRing,
                          ::testing::Values (RingCase { 1, 3001 },
                                             RingCase { 37, 10000 },
                                             RingCase { 512, 700 },
                                             RingCase { 512, 48000 },
                                             RingCase { 4096, 4096 * 5 + 123 }));

TEST (AudioUIBackgroundTask, AnIdleTaskRunsAgainOnlyWhenNewAudioReachesItsLevel)
{
    ProbeTask task (64);
    task.prepare (48000.0, 32, 2);
    task.setShouldBeRunning (true);
    waitForRuns (task, 1);

    task.idleLevel = 0.5f;
    // A run already under way when the task went idle may still finish.
    juce::Thread::sleep (20);
    const auto runsWhenIdle = task.runCount();

    juce::AudioBuffer<float> quiet (2, 32);
    for (int i = 0; i < 32; ++i)
        for (int ch = 0; ch < 2; ++ch)
            quiet.setSample (ch, i, ch == 0 ? 0.49f : -0.49f);
    for (int block = 0; block < 20; ++block)
    {
        task.pushSamples (quiet);
        juce::Thread::sleep (5);
    }
    EXPECT_EQ (task.runCount(), runsWhenIdle);

    // One loud sample on one channel is enough, and the run sees it.
    auto loud = quiet;
    loud.setSample (1, 20, -0.5f);
    task.pushSamples (loud);
    waitForRuns (task, runsWhenIdle + 1);
    EXPECT_EQ (task.data().getSample (1, 64 - 32 + 20), -0.5f);
}

TEST (AudioUIBackgroundTask, OversizedBlockKeepsItsNewestSamples)
{
    // A host may send more than the announced block size; only its end can matter.
    ProbeTask task (256);
    task.prepare (48000.0, 64, 2);
    task.setShouldBeRunning (true);
    pushRamp (task, 5000, 5000);
    waitForNewest (task, 4999.0f);

    const auto data = task.data();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (data.getSample (0, i), static_cast<float> (5000 - 256 + i));
}

TEST (AudioUIBackgroundTask, AudioKeptArrivingWhileRunningIsSeenByLaterRuns)
{
    ProbeTask task (128);
    task.prepare (44100.0, 100, 2);
    task.setShouldBeRunning (true);

    pushRamp (task, 1000, 100);
    ASSERT_TRUE (test::pumpUntil ([&] { return task.data().getNumSamples() == 128 && task.data().getSample (0, 127) == 999.0f; }, 5000));

    // A second stretch of audio, continuing the stream's count from 1000.
    juce::AudioBuffer<float> block (2, 100);
    for (int i = 0; i < 100; ++i)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, 5000.0f + static_cast<float> (i));
    task.pushSamples (block);
    ASSERT_TRUE (test::pumpUntil ([&] { return task.data().getSample (0, 127) == 5099.0f; }, 5000));
    EXPECT_EQ (task.data().getSample (0, 27), 999.0f);
    EXPECT_EQ (task.data().getSample (0, 28), 5000.0f);
}

TEST (AudioUIBackgroundTask, AudioWhileSwitchedOffIsNotKeptAndReadsAsSilenceOnceBackOn)
{
    ProbeTask task (128);
    task.prepare (48000.0, 100, 2);
    task.setShouldBeRunning (true);
    pushRamp (task, 1000, 100);
    waitForNewest (task, 999.0f);

    // No display looks meanwhile: the audio thread copies nothing, and neither this stretch nor
    // the one before it may pass for what played just before the display came back.
    task.setShouldBeRunning (false);
    pushRamp (task, 1000, 100, 1000);
    EXPECT_EQ (task.getSamplesTaken(), 1000u);
    task.setShouldBeRunning (true);
    pushRamp (task, 100, 100, 2000);
    waitForNewest (task, 2099.0f);

    const auto data = task.data();
    for (int i = 0; i < 128; ++i)
    {
        const auto expected = i < 28 ? 0.0f : static_cast<float> (2000 + i - 28);
        ASSERT_EQ (data.getSample (0, i), expected) << "sample " << i;
        ASSERT_EQ (data.getSample (1, i), -expected) << "sample " << i;
    }
}

TEST (AudioUIBackgroundTask, AllTasksShareOneNamedThreadThatOutlivesNone)
{
    {
        ProbeTask first (64);
        ProbeTask second (64);
        EXPECT_EQ (&first.getBackgroundThread(), &second.getBackgroundThread());
        EXPECT_EQ (first.getBackgroundThread().getThreadName(), AudioUIBackgroundTask::threadName);
        EXPECT_TRUE (first.getBackgroundThread().isThreadRunning());

        first.prepare (48000.0, 32, 1);
        second.prepare (96000.0, 32, 2);
        first.setShouldBeRunning (true);
        second.setShouldBeRunning (true);
        EXPECT_EQ (first.getBackgroundThread().getNumClients(), 2);
        waitForRuns (first, 3);
        waitForRuns (second, 3);
        EXPECT_EQ (first.threadName(), AudioUIBackgroundTask::threadName);
        EXPECT_EQ (second.threadName(), AudioUIBackgroundTask::threadName);
    }

    // The last task let the thread go; the next one makes a fresh thread that runs.
    ProbeTask later (64);
    later.prepare (48000.0, 32, 1);
    later.setShouldBeRunning (true);
    EXPECT_TRUE (later.getBackgroundThread().isThreadRunning());
    EXPECT_EQ (later.getBackgroundThread().getNumClients(), 1);
    waitForRuns (later, 1);
}

TEST (AudioUIBackgroundTask, RunningSwitchAndPrepareLeaveAndRejoinTheThread)
{
    ProbeTask task (64);

    // Switched on before it knows its format: joins only once prepared.
    task.setShouldBeRunning (true);
    EXPECT_FALSE (task.isBackgroundTaskRunning());
    task.prepare (48000.0, 64, 2);
    EXPECT_FALSE (task.wasRunningDuringPrepare);
    EXPECT_TRUE (task.isBackgroundTaskRunning());
    waitForRuns (task, 1);

    // Re-preparing while running: off the thread during prepareTask, back on afterwards.
    task.wasRunningDuringPrepare = true;
    task.prepare (96000.0, 128, 2);
    EXPECT_FALSE (task.wasRunningDuringPrepare);
    EXPECT_TRUE (task.isBackgroundTaskRunning());

    task.setShouldBeRunning (false);
    EXPECT_FALSE (task.getShouldBeRunning());
    EXPECT_FALSE (task.isBackgroundTaskRunning());
    // Switching off waits for a run in progress, so the count is final from here on.
    const auto runsWhenStopped = task.runCount();
    test::pumpMessages (50);
    EXPECT_EQ (task.runCount(), runsWhenStopped);

    task.prepare (48000.0, 64, 2);
    EXPECT_FALSE (task.isBackgroundTaskRunning());
}

TEST (AudioUIBackgroundTask, PushingSamplesDoesNotAllocate)
{
    ProbeTask task (8192);
    task.prepare (48000.0, 4096, 2);
    task.setShouldBeRunning (true);

    const auto block = test::makeNoise (2, 4096);
    for (const auto size : { 1, 37, 512, 4096 })
    {
        const juce::AudioBuffer<float> view (const_cast<float* const*> (block.getArrayOfReadPointers()), 2, size);
        const test::ScopedAllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            task.pushSamples (view);
        EXPECT_EQ (counter.count(), 0u) << "block size " << size;
    }
}

} // namespace brantel::foundation
