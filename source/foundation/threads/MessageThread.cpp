#include "MessageThread.h"

#include <condition_variable>
#include <mutex>

namespace brantel::foundation
{
namespace
{
    bool messageLoopIsRunning()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && ! mm->hasStopMessageBeenSent();
    }

    /** What a posted deletion carries; it knows whether the message thread got to run it. */
    struct Handover
    {
        ~Handover()
        {
            // Destroyed without having run: the message loop ended with the post still queued.
            if (object != nullptr)
                new std::shared_ptr<void> (std::move (object)); // let go, deliberately never deleted
            markDone();
        }

        void run()
        {
            object.reset();
            markDone();
        }

        void markDone()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                done = true;
            }
            condition.notify_all();
        }

        std::shared_ptr<void> object;
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };
} // namespace

bool mayActAsMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->currentThreadHasLockedMessageManager();
}

void deleteOnMessageThread (std::shared_ptr<void> object)
{
    if (object == nullptr || mayActAsMessageThread())
        return;

    // Copied into the call: whichever copy goes last, on whichever thread, deletes it.
    juce::MessageManager::callAsync ([o = std::move (object)]() mutable { o.reset(); });
}

bool deleteOnMessageThreadAndWait (std::shared_ptr<void> object, int maxWaitMs)
{
    if (object == nullptr)
        return true;

    if (mayActAsMessageThread())
    {
        object.reset();
        return true;
    }

    auto handover = std::make_shared<Handover>();
    handover->object = std::move (object);
    const std::weak_ptr<Handover> watched = handover;

    if (! juce::MessageManager::callAsync ([handover] { handover->run(); }))
        return false;
    handover.reset();

    // Waiting only while the loop runs: a message thread that has been told to stop may never
    // get to the post, and then the handover's destructor lets the object go.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + maxWaitMs;
    while (auto h = watched.lock())
    {
        std::unique_lock<std::mutex> lock (h->mutex);
        if (h->done)
            return h->object == nullptr;
        if (! messageLoopIsRunning() || juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        h->condition.wait_for (lock, std::chrono::milliseconds (5));
    }
    return true;
}

} // namespace brantel::foundation
