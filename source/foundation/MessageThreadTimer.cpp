#include "MessageThreadTimer.h"

#include "MessageThread.h"

#include <mutex>

namespace brantel::foundation
{
struct MessageThreadTimer::Core : public juce::Timer
{
    explicit Core (std::function<void()> cb) : callback (std::move (cb)) {}

    ~Core() override { stopTimer(); }

    void timerCallback() override
    {
        // Recursive: a callback may stop or restart its own timer.
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        if (active)
            callback();
    }

    std::recursive_mutex mutex;
    std::function<void()> callback;
    bool active = false;
};

MessageThreadTimer::MessageThreadTimer (std::function<void()> callback)
    : core (std::make_shared<Core> (std::move (callback)))
{
}

MessageThreadTimer::~MessageThreadTimer()
{
    stop();
    // The JUCE timer may be between being picked by the message thread and being called;
    // only the message thread can let it go safely.
    deleteOnMessageThread (std::move (core));
}

void MessageThreadTimer::start (int intervalMs)
{
    {
        const std::lock_guard<std::recursive_mutex> lock (core->mutex);
        core->active = true;
    }
    core->startTimer (intervalMs);
}

void MessageThreadTimer::stop()
{
    {
        // Taking the lock waits for a callback in progress; after it, none does anything.
        const std::lock_guard<std::recursive_mutex> lock (core->mutex);
        core->active = false;
    }
    core->stopTimer();
}

bool MessageThreadTimer::isRunning() const noexcept
{
    return core->isTimerRunning();
}

} // namespace brantel::foundation
