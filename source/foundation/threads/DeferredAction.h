#pragma once

#include "MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <concurrentqueue.h>

#include <atomic>
#include <functional>

namespace brantel::foundation
{
/**
    Runs actions on the message thread, queued from any thread without a lock.

    A 10 ms timer drains the queue whenever work was marked; actions queued from one thread
    run in the order they were queued.
*/
class DeferredMainThreadAction
{
public:
    static constexpr int tickIntervalMs = 10;

    DeferredMainThreadAction();
    ~DeferredMainThreadAction();

    /** Queues the action; it runs on a later tick even when called from the message thread. */
    void queue (std::function<void()> action);

    /** Runs the action now on the message thread, or queues it from any other thread. */
    void callOnMainThread (std::function<void()> action);

    /** Message thread: runs everything queued so far. */
    void runQueued();

    /**
        Any thread: no queued action runs after this returns, and none is running. For an
        owner's teardown, before what the actions touch goes.
    */
    void stop();

private:
    void tick();

    moodycamel::ConcurrentQueue<std::function<void()>> actions;
    std::atomic<bool> hasWork { false };
    MessageThreadTimer timer { [this] { tick(); } };
};

} // namespace brantel::foundation
