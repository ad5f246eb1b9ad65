#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace brantel::foundation
{
/**
    A timer that calls back on the message thread and that any thread may stop.

    JUCE's own stopTimer, called off the message thread, returns while a callback may still be
    running there (or about to start), so an object a host deletes on its own thread could be
    called after it is gone. Here stop() returns only once no callback runs and none can start;
    the JUCE timer itself lives on in a small shared core until the message thread lets it go.
*/
class MessageThreadTimer
{
public:
    explicit MessageThreadTimer (std::function<void()> callback);
    ~MessageThreadTimer();

    /** Any thread. */
    void start (int intervalMs);

    /**
        Any thread. Waits for a callback that is running on the message thread, unless it is
        that callback itself which stops the timer.
    */
    void stop();

    bool isRunning() const noexcept;

private:
    struct Core;
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadTimer)
};

} // namespace brantel::foundation
