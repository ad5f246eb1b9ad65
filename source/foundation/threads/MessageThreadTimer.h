#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace brantel::foundation
{
/**
    A timer that calls back on the message thread and that any thread may stop.

    All of a process's timers share one clock, so they wake the message thread together rather
    than each on its own; with an editor on screen they can ride on its frames instead.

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

    /**
        Message thread, from a display's frame callback (which wakes the message thread anyway):
        runs every timer of the process that is due. While frames keep coming, the timers' own
        clock wakes only every frameWatchdogMs, and takes over again should they stop.
    */
    static void runDueOnFrame();
    static constexpr int frameWatchdogMs = 200;

private:
    struct Core;
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadTimer)
};

} // namespace brantel::foundation
