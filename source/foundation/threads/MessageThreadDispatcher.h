#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace brantel::foundation
{
/**
    Runs an owner's work on the message thread for as long as the owner lives, from whatever
    thread the work comes: queued work never starts once end() has been called, and end()
    waits for work that is running. For owners a host may delete on any thread.
*/
class MessageThreadDispatcher
{
public:
    /** Guards queued callbacks: they run only while their owner is alive. */
    class Lifetime
    {
    public:
        /** Runs the function unless end() has been called, holding end() off until it returns. */
        void run (const std::function<void()>& function);
        void end();

    private:
        std::recursive_mutex mutex;
        bool alive = true;
    };

    MessageThreadDispatcher() = default;
    ~MessageThreadDispatcher();

    /** At once where the message thread's work may run (see mayActAsMessageThread), otherwise queued there. */
    void callOnMessageThread (std::function<void()> function);

    /** Queued for the message thread even when called there. */
    void postToMessageThread (std::function<void()> function);

    /** Runs the function here and now, unless end() has been called. */
    void runWhileAlive (const std::function<void()>& function) { lifetime->run (function); }

    /** From here on nothing queued runs; returns once nothing queued is running. */
    void end() { lifetime->end(); }

    /** For callbacks that other code queues and that must not outlive the owner. */
    std::shared_ptr<Lifetime> getLifetime() const noexcept { return lifetime; }

private:
    const std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();
};

} // namespace brantel::foundation
