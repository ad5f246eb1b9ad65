#include "MessageThreadTimer.h"

#include "MessageThread.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace brantel::foundation
{
namespace
{
    struct Tickable
    {
        virtual ~Tickable() = default;
        virtual void fire() = 0;
        std::atomic<bool> scheduled { false };
    };

    class SharedClock;
} // namespace

struct MessageThreadTimer::Core : public Tickable
{
    explicit Core (std::function<void()> cb);

    void fire() override
    {
        // Recursive: a callback may stop or restart its own timer.
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        if (active)
            callback();
    }

    std::recursive_mutex mutex;
    std::function<void()> callback;
    bool active = false;
    std::shared_ptr<SharedClock> clock;
};

namespace
{
    /**
        Every MessageThreadTimer of the process rides on this one JUCE timer. Each JUCE timer
        costs the timer thread and the message thread a wake of their own every period, whether
        or not its callback has anything to do, and an instance's several timers waking apart were
        most of what an idle instance cost. Here they share the wakes: the clock ticks at the
        shortest interval asked for and calls each timer whose own interval has passed.
    */
    class SharedClock : private juce::Timer,
                        public std::enable_shared_from_this<SharedClock>
    {
    public:
        static std::shared_ptr<SharedClock> acquire()
        {
            const std::lock_guard<std::mutex> lock (creationMutex());
            if (auto existing = current().lock())
                return existing;

            auto created = std::make_shared<SharedClock>();
            current() = created;
            return created;
        }

        /** The clock while some timer holds it. */
        static std::shared_ptr<SharedClock> existing()
        {
            const std::lock_guard<std::mutex> lock (creationMutex());
            return current().lock();
        }

        ~SharedClock() override { stopTimer(); }

        /** Any thread; restarts the timer's count when it was already scheduled. */
        void schedule (const std::shared_ptr<Tickable>& core, int intervalMs)
        {
            intervalMs = std::max (intervalMs, 1);
            const std::lock_guard<std::mutex> lock (mutex);
            const auto due = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (intervalMs);
            auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.raw == core.get(); });
            if (found != entries.end())
            {
                found->intervalMs = intervalMs;
                found->due = due;
            }
            else
            {
                entries.push_back ({ core, core.get(), intervalMs, due });
            }
            core->scheduled.store (true);
            retune();
        }

        /** Any thread. */
        void unschedule (Tickable* core)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            entries.erase (std::remove_if (entries.begin(), entries.end(), [core] (const Entry& e) { return e.raw == core; }), entries.end());
            core->scheduled.store (false);
            retune();
        }

        /** Message thread. */
        void frame()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                lastFrameMs = juce::Time::getMillisecondCounter();
                framesSeen = true;
                retune();
            }
            runDue();
        }

    private:
        struct Entry
        {
            std::weak_ptr<Tickable> core;
            Tickable* raw;
            int intervalMs;
            juce::uint32 due;
        };

        static std::mutex& creationMutex()
        {
            static std::mutex m;
            return m;
        }

        static std::weak_ptr<SharedClock>& current()
        {
            static std::weak_ptr<SharedClock> clock;
            return clock;
        }

        // Called with the mutex held.
        bool framesAreComing() const
        {
            return framesSeen && static_cast<int> (juce::Time::getMillisecondCounter() - lastFrameMs) < MessageThreadTimer::frameWatchdogMs;
        }

        // Called with the mutex held.
        void retune()
        {
            if (entries.empty())
            {
                stopTimer();
                tickMs = 0;
                return;
            }

            auto shortest = entries.front().intervalMs;
            for (const auto& e : entries)
                shortest = std::min (shortest, e.intervalMs);
            // Frames do the ticking; the clock only watches that they keep coming.
            const auto wanted = framesAreComing() ? std::max (shortest, MessageThreadTimer::frameWatchdogMs) : shortest;

            if (wanted != tickMs)
            {
                tickMs = wanted;
                startTimer (tickMs);
            }
        }

        void timerCallback() override
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                retune();
            }
            runDue();
        }

        void runDue()
        {
            // A callback may let go of the last timer, and so of this clock: it goes when this
            // call is over, not in the middle of it.
            const auto keepAlive = shared_from_this();

            // A callback that runs a modal loop may see the next pass start inside it; that
            // pass makes its own list.
            auto batch = std::move (spareBatch);
            batch.clear();
            {
                const std::lock_guard<std::mutex> lock (mutex);
                const auto now = juce::Time::getMillisecondCounter();
                for (auto& e : entries)
                {
                    // A little early counts as due: ticks and frames wander by a millisecond or
                    // two, and a timer twice the tick's length would otherwise wait three.
                    const auto earlyMs = std::min (e.intervalMs / 2, 5);
                    if (static_cast<int> (now - e.due) < -earlyMs)
                        continue;
                    e.due = now + static_cast<juce::uint32> (e.intervalMs);
                    if (auto core = e.core.lock())
                        batch.push_back (std::move (core));
                }
            }

            // Outside the lock: a callback may start or stop timers, its own too.
            for (auto& core : batch)
                core->fire();
            batch.clear();
            spareBatch = std::move (batch);
        }

        std::mutex mutex;
        std::vector<Entry> entries;
        int tickMs = 0;
        juce::uint32 lastFrameMs = 0;
        bool framesSeen = false;
        std::vector<std::shared_ptr<Tickable>> spareBatch; // message thread only
    };
} // namespace

MessageThreadTimer::Core::Core (std::function<void()> cb)
    : callback (std::move (cb)),
      clock (SharedClock::acquire())
{
}

MessageThreadTimer::MessageThreadTimer (std::function<void()> callback)
    : core (std::make_shared<Core> (std::move (callback)))
{
}

MessageThreadTimer::~MessageThreadTimer()
{
    stop();
    // The clock may hold the core between picking it and calling it; the core, and with the
    // last one the clock's JUCE timer, goes on the message thread.
    deleteOnMessageThread (std::move (core));
}

void MessageThreadTimer::start (int intervalMs)
{
    {
        const std::lock_guard<std::recursive_mutex> lock (core->mutex);
        core->active = true;
    }
    core->clock->schedule (core, intervalMs);
}

void MessageThreadTimer::stop()
{
    {
        // Taking the lock waits for a callback in progress; after it, none does anything.
        const std::lock_guard<std::recursive_mutex> lock (core->mutex);
        core->active = false;
    }
    core->clock->unschedule (core.get());
}

bool MessageThreadTimer::isRunning() const noexcept
{
    return core->scheduled.load();
}

void MessageThreadTimer::runDueOnFrame()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto clock = SharedClock::existing())
        clock->frame();
}

} // namespace brantel::foundation
