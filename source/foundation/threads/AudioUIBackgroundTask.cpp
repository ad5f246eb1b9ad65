#include "AudioUIBackgroundTask.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace brantel::foundation
{
namespace
{
    // Every task of the process (both analysers of every plug-in instance) shares one thread;
    // it lives as long as some task holds it and is made again by the next task after that.
    std::shared_ptr<juce::TimeSliceThread> acquireSharedThread()
    {
        static std::mutex creationMutex;
        static std::weak_ptr<juce::TimeSliceThread> shared;

        const std::lock_guard<std::mutex> lock (creationMutex);

        if (auto existing = shared.lock())
            return existing;

        auto created = std::make_shared<juce::TimeSliceThread> (AudioUIBackgroundTask::threadName);
        created->startThread();
        shared = created;
        return created;
    }
} // namespace

AudioUIBackgroundTask::AudioUIBackgroundTask (const juce::String& taskName)
    : name (taskName),
      thread (acquireSharedThread())
{
}

AudioUIBackgroundTask::~AudioUIBackgroundTask()
{
    // Too late for a derived task (its members are gone), but keeps the thread from calling a
    // dead client if the derived destructor forgot to stop.
    jassert (! thread->contains (this));
    thread->removeTimeSliceClient (this);
}

void AudioUIBackgroundTask::prepare (double sampleRate, int samplesPerBlock, int numChannels)
{
    thread->removeTimeSliceClient (this);
    resetRequested.store (false);

    int requested = 0;
    int wait = 10;
    prepareTask (sampleRate, samplesPerBlock, requested, wait);
    jassert (requested > 0 && wait >= 0);

    requestedBlockSize = requested;
    waitMs = wait;

    // Twice the larger span: the audio thread can write a whole block while the reader copies
    // the latest requestedBlockSize samples without reaching them.
    ringSize = 2 * std::max (requestedBlockSize, samplesPerBlock);
    rings.clear();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        rings.emplace_back (new std::atomic<float>[static_cast<size_t> (ringSize)]);
        for (int i = 0; i < ringSize; ++i)
            rings.back()[static_cast<size_t> (i)].store (0.0f, std::memory_order_relaxed);
    }
    samplesWritten.store (0);
    lookedUpTo = 0;
    freshFrom.store (0);

    latest.setSize (numChannels, requestedBlockSize);
    latest.clear();

    isPrepared = true;
    if (shouldBeRunning.load())
        thread->addTimeSliceClient (this);
}

void AudioUIBackgroundTask::pushSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    // Nobody looks: a display that opens later has no use for this audio.
    if (ringSize == 0 || ! shouldBeRunning.load (std::memory_order_relaxed))
        return;

    const auto numChannels = std::min (buffer.getNumChannels(), static_cast<int> (rings.size()));
    const auto start = samplesWritten.load (std::memory_order_relaxed);

    // Only the newest ringSize samples of an oversized block can survive in the ring anyway.
    const auto total = buffer.getNumSamples();
    const auto skip = std::max (0, total - ringSize);
    const auto count = total - skip;
    const auto firstIndex = static_cast<int> ((start + static_cast<std::uint64_t> (skip)) % static_cast<std::uint64_t> (ringSize));

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* source = buffer.getReadPointer (ch, skip);
        auto* ring = rings[static_cast<size_t> (ch)].get();
        auto index = firstIndex;

        for (int i = 0; i < count; ++i)
        {
            ring[index].store (source[i], std::memory_order_relaxed);
            if (++index == ringSize)
                index = 0;
        }
    }

    samplesWritten.store (start + static_cast<std::uint64_t> (total), std::memory_order_release);
}

void AudioUIBackgroundTask::setShouldBeRunning (bool shouldRun)
{
    // Taken before the audio thread may write again, so no fresh sample is counted stale.
    if (shouldRun && ! shouldBeRunning.load())
        freshFrom.store (samplesWritten.load());
    shouldBeRunning.store (shouldRun);

    if (! shouldRun)
    {
        thread->removeTimeSliceClient (this);
    }
    else if (isPrepared)
    {
        // Off the background thread here, so a waiting request can be carried out at once and
        // whoever switched the task on reads reset levels straight away.
        if (! thread->contains (this))
            runPendingReset();
        thread->addTimeSliceClient (this);
    }
}

void AudioUIBackgroundTask::runPendingReset()
{
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
        resetTask();
}

bool AudioUIBackgroundTask::isBackgroundTaskRunning() const
{
    return thread->contains (this);
}

std::uint64_t AudioUIBackgroundTask::collectLatestSamples() noexcept
{
    const auto end = samplesWritten.load (std::memory_order_acquire);
    const auto size = static_cast<std::uint64_t> (ringSize);
    // Before the first requestedBlockSize samples arrive, the zeroed ring supplies the rest.
    const auto firstIndex = static_cast<int> ((end + size - static_cast<std::uint64_t> (requestedBlockSize)) % size);
    const auto windowStart = static_cast<std::int64_t> (end) - requestedBlockSize;
    const auto numStale = static_cast<int> (std::clamp (static_cast<std::int64_t> (freshFrom.load()) - windowStart, std::int64_t { 0 },
                                                        static_cast<std::int64_t> (requestedBlockSize)));

    for (int ch = 0; ch < latest.getNumChannels(); ++ch)
    {
        const auto* ring = rings[static_cast<size_t> (ch)].get();
        auto* dest = latest.getWritePointer (ch);
        std::fill (dest, dest + numStale, 0.0f);
        auto index = (firstIndex + numStale) % ringSize;

        // Up to the ring's end, then on from its start: two plain runs, where a test for the
        // wrap at every sample kept the copy from running at the speed of the loads.
        for (int i = numStale; i < requestedBlockSize;)
        {
            const auto run = std::min (requestedBlockSize - i, ringSize - index);
            for (int k = 0; k < run; ++k)
                dest[i + k] = ring[index + k].load (std::memory_order_relaxed);
            i += run;
            index = 0;
        }
    }
    return end;
}

bool AudioUIBackgroundTask::samplesStayBelow (float level, std::uint64_t from, std::uint64_t to) const noexcept
{
    // Lapped: some of them are gone, so nobody can say they were quiet.
    if (to < from || to - from > static_cast<std::uint64_t> (ringSize))
        return false;

    const auto count = static_cast<int> (to - from);
    const auto firstIndex = static_cast<int> (from % static_cast<std::uint64_t> (ringSize));
    for (const auto& ring : rings)
    {
        auto index = firstIndex;
        for (int i = 0; i < count; ++i)
        {
            // Written so that a NaN counts as reaching the level.
            if (! (std::abs (ring[static_cast<size_t> (index)].load (std::memory_order_relaxed)) < level))
                return false;
            if (++index == ringSize)
                index = 0;
        }
    }
    return true;
}

int AudioUIBackgroundTask::useTimeSlice()
{
    runPendingReset();

    // A settled task would only repeat itself on quiet audio, and copying a whole frame to find
    // that out every few milliseconds was most of what an idle editor cost.
    if (const auto idleLevel = getIdleLevel(); idleLevel > 0.0f)
    {
        const auto end = samplesWritten.load (std::memory_order_acquire);
        if (samplesStayBelow (idleLevel, lookedUpTo, end))
        {
            lookedUpTo = end;
            return waitMs * idleWaitFactor;
        }
    }

    lookedUpTo = collectLatestSamples();
    runTask (latest);
    return waitMs;
}

} // namespace brantel::foundation
