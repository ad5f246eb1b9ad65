#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace brantel::foundation
{
/**
    Hands the most recent audio of a node to work that must not run on the audio thread
    (analysis for the editor).

    While the task is switched on, the audio thread copies every block into per-channel rings and
    publishes the new write position; it takes no lock and allocates nothing. A time-slice thread
    shared by every task of the process calls runTask() about every waitMs with the latest
    requestedBlockSize samples of each channel. Switched off, the task costs the audio thread
    nothing; switched on again, it sees silence where the audio of that time would have been.

    Threads: prepare(), setShouldBeRunning() and destruction on the message thread (never while
    the audio thread is inside pushSamples()); pushSamples() and requestReset() on the audio
    thread; prepareTask(), runTask() and a requested resetTask() never run at the same time.

    A derived class must call setShouldBeRunning (false) in its own destructor, so that no
    runTask() is in flight while its members are destroyed.
*/
class AudioUIBackgroundTask : private juce::TimeSliceClient
{
public:
    static constexpr const char* threadName = "Audio UI Background Thread";

    explicit AudioUIBackgroundTask (const juce::String& taskName);
    ~AudioUIBackgroundTask() override;

    /** Leaves the background thread, sizes everything for the new format, and rejoins it if the
        task is meant to run. */
    void prepare (double sampleRate, int samplesPerBlock, int numChannels);

    /** Audio thread: copies the block into the rings (extra channels are ignored) while the task is on. */
    void pushSamples (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Starts or stops the periodic runTask() calls, and the audio thread's copying with them. */
    void setShouldBeRunning (bool shouldRun);
    bool getShouldBeRunning() const noexcept { return shouldBeRunning.load(); }

    /** Samples per channel the audio thread has copied since prepare(). */
    std::uint64_t getSamplesTaken() const noexcept { return samplesWritten.load (std::memory_order_relaxed); }

    /** True while the task is registered with the background thread. */
    bool isBackgroundTaskRunning() const;

    const juce::String& getTaskName() const noexcept { return name; }

    /**
        Any thread, the audio thread included: asks for resetTask(), which the background thread
        runs before its next frame, or the message thread when it switches the task on. Takes no
        lock and allocates nothing; preparing drops a request not yet carried out.
    */
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }
    bool isResetPending() const noexcept { return resetRequested.load (std::memory_order_acquire); }

    /** The thread shared by every task alive in the process. */
    juce::TimeSliceThread& getBackgroundThread() const noexcept { return *thread; }

    virtual void resetTask() {}

protected:
    /** Message thread, off the background thread. Sets how many of the latest samples each run
        sees and how long the thread waits between runs. */
    virtual void prepareTask (double sampleRate, int samplesPerBlock, int& requestedBlockSize, int& waitMs) = 0;

    /** Background thread: the latest requestedBlockSize samples of every channel, oldest first. */
    virtual void runTask (const juce::AudioBuffer<float>& data) = 0;

    /**
        Background thread, between runs: a level that audio must reach on some channel to change
        what the task has made of it (a display that has settled in silence), or 0 while every
        run counts. While it is above 0 the thread looks only at the samples that arrived since
        the last look, runs the task only once one of them reaches the level, and waits
        idleWaitFactor times longer between looks.
    */
    virtual float getIdleLevel() const noexcept { return 0.0f; }

    static constexpr int idleWaitFactor = 5;

private:
    int useTimeSlice() override;
    std::uint64_t collectLatestSamples() noexcept;
    bool samplesStayBelow (float level, std::uint64_t from, std::uint64_t to) const noexcept;
    void runPendingReset();

    // Relaxed atomics make the audio thread's writes and the reader's copy race-free without a
    // lock; on the targets we build for they compile to plain loads and stores. If the reader is
    // lapped mid-copy a frame mixes two moments of audio, which a display tolerates.
    using Ring = std::unique_ptr<std::atomic<float>[]>;
    static_assert (std::atomic<float>::is_always_lock_free);

    const juce::String name;
    std::shared_ptr<juce::TimeSliceThread> thread;

    std::vector<Ring> rings;
    int ringSize = 0;
    std::atomic<std::uint64_t> samplesWritten { 0 };
    // Position in the stream from which the rings hold audio of this running spell; older
    // samples are from before the task was last switched off and are read as silence.
    std::atomic<std::uint64_t> freshFrom { 0 };

    juce::AudioBuffer<float> latest;
    int requestedBlockSize = 0;
    int waitMs = 10;
    // Background thread: the write position the last look reached.
    std::uint64_t lookedUpTo = 0;

    bool isPrepared = false;
    std::atomic<bool> shouldBeRunning { false };
    std::atomic<bool> resetRequested { false };

    JUCE_DECLARE_NON_COPYABLE (AudioUIBackgroundTask)
};

} // namespace brantel::foundation
