/*
 * Other threads only push to the queue and set a mark; the timer's tick does the draining on the
 * message thread, so an idle tick costs one atomic exchange.
 */
#include "DeferredAction.h"

namespace brantel::foundation
{
DeferredMainThreadAction::DeferredMainThreadAction()
{
    timer.start (tickIntervalMs);
}

DeferredMainThreadAction::~DeferredMainThreadAction()
{
    stop();
}

void DeferredMainThreadAction::stop()
{
    timer.stop();
}

void DeferredMainThreadAction::queue (std::function<void()> action)
{
    actions.enqueue (std::move (action));
    // Marked after the enqueue, so a tick that sees the mark also sees the action.
    hasWork.store (true, std::memory_order_release);
}

void DeferredMainThreadAction::callOnMainThread (std::function<void()> action)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        action();
    else
        queue (std::move (action));
}

void DeferredMainThreadAction::runQueued()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::function<void()> action;
    while (actions.try_dequeue (action))
        action();
}

void DeferredMainThreadAction::tick()
{
    // Cleared before draining: an action queued meanwhile sets the mark again, and at worst the
    // next tick finds an empty queue.
    if (hasWork.exchange (false, std::memory_order_acq_rel))
        runQueued();
}

} // namespace brantel::foundation
