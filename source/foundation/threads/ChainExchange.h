#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace brantel::foundation
{
/**
    Hands whole objects (a chain of processing, say) from the message thread to the audio thread
    without a lock, and deletes the old ones on the message thread once no block can be using
    them: the audio thread announces the object it holds, and checks that it is still the latest
    after doing so.
*/
template <typename Chain>
class ChainExchange
{
public:
    ChainExchange() = default;
    ~ChainExchange() = default;

    /** Message thread: the object the next block takes; nullptr leaves blocks without one. */
    void publish (std::unique_ptr<Chain> chain)
    {
        auto* raw = chain.get();
        if (chain != nullptr)
            owned.push_back (std::move (chain));
        latest.store (raw);
        collectGarbage();
    }

    /** Message thread: publishes nothing and returns once no block holds an object. */
    void withdrawAndWait()
    {
        latest.store (nullptr);

        // A block that took an object before the line above gives it back when it ends; every
        // later block takes none. So this waits for one block at most.
        while (held.load() != nullptr)
            std::this_thread::yield();

        collectGarbage();
    }

    /** Message thread: deletes the objects no block can reach any more. */
    void collectGarbage()
    {
        // Read after `latest` was stored: a block that announces an older object after this
        // read sees the newer `latest` when it checks, and drops the older one unused.
        const auto* inUse = held.load();
        const auto* current = latest.load();
        owned.erase (std::remove_if (owned.begin(), owned.end(),
                                     [&] (const std::unique_ptr<Chain>& c) { return c.get() != inUse && c.get() != current; }),
                     owned.end());
    }

    /** Message thread: the object published last. */
    Chain* getLatest() const noexcept { return latest.load(); }

    /** Message thread: how many objects are kept, the latest and one a block may hold among them. */
    size_t getNumKept() const noexcept { return owned.size(); }

    /** Audio thread: the object for this block, held until release(). */
    Chain* acquire() noexcept
    {
        auto* chain = latest.load();
        for (;;)
        {
            held.store (chain);
            auto* again = latest.load();
            if (again == chain)
                return chain;
            chain = again;
        }
    }

    void release() noexcept { held.store (nullptr); }

    /** The object a block holds right now; for the thread running that block. */
    Chain* getHeld() const noexcept { return held.load(); }

    /** Message thread: gives up every object, for a teardown that finishes elsewhere. */
    std::vector<std::unique_ptr<Chain>> takeAll()
    {
        latest.store (nullptr);
        return std::exchange (owned, {});
    }

private:
    std::atomic<Chain*> latest { nullptr };
    std::atomic<Chain*> held { nullptr };
    std::vector<std::unique_ptr<Chain>> owned;

    ChainExchange (const ChainExchange&) = delete;
    ChainExchange& operator= (const ChainExchange&) = delete;
};

} // namespace brantel::foundation
