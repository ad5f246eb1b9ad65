#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brantel::foundation
{
/** Ends a subscription when destroyed; outliving the broadcaster is fine. */
class ScopedConnection
{
public:
    ScopedConnection() = default;
    explicit ScopedConnection (std::function<void()> disconnectFn) : disconnect (std::move (disconnectFn)) {}
    ~ScopedConnection() { reset(); }

    ScopedConnection (ScopedConnection&& other) noexcept : disconnect (std::move (other.disconnect)) { other.disconnect = nullptr; }
    ScopedConnection& operator= (ScopedConnection&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            disconnect = std::move (other.disconnect);
            other.disconnect = nullptr;
        }
        return *this;
    }

    void reset()
    {
        if (disconnect != nullptr)
            std::exchange (disconnect, nullptr)();
    }

private:
    std::function<void()> disconnect;
};

/** A subscriber's connections, all ended together when it goes away. */
class ScopedConnectionList
{
public:
    void add (ScopedConnection&& connection) { connections.push_back (std::move (connection)); }
    ScopedConnectionList& operator+= (ScopedConnection&& connection)
    {
        add (std::move (connection));
        return *this;
    }
    void clear() { connections.clear(); }

private:
    std::vector<ScopedConnection> connections;
};

/**
    Tells its subscribers of a change, on one thread at a time (the message thread for state
    values). Not a signal in the audio sense: a list of callbacks.

    Slots may connect or disconnect, themselves included, while it is broadcasting: a slot
    removed meanwhile is not called, a slot added meanwhile waits for the next broadcast.
*/
template <typename... Args>
class Broadcaster
{
public:
    Broadcaster() : impl (std::make_shared<Impl>()) {}

    Broadcaster (const Broadcaster&) = delete;
    Broadcaster& operator= (const Broadcaster&) = delete;

    [[nodiscard]] ScopedConnection connect (std::function<void (Args...)> slot)
    {
        const auto id = ++impl->nextId;
        impl->slots.push_back ({ id, std::move (slot) });

        return ScopedConnection { [weak = std::weak_ptr<Impl> (impl), id]
                                  {
                                      if (auto strong = weak.lock())
                                          strong->remove (id);
                                  } };
    }

    void operator() (Args... args) const
    {
        auto keepAlive = impl;
        ++keepAlive->emitting;
        const auto count = keepAlive->slots.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (keepAlive->slots[i].fn != nullptr)
            {
                // Copy: the slot may disconnect itself, which clears the stored function.
                auto fn = keepAlive->slots[i].fn;
                fn (args...);
            }
        }
        if (--keepAlive->emitting == 0)
            keepAlive->compact();
    }

    size_t numSlots() const
    {
        size_t n = 0;
        for (auto& s : impl->slots)
            n += s.fn != nullptr ? 1 : 0;
        return n;
    }

private:
    struct Slot
    {
        uint64_t id;
        std::function<void (Args...)> fn;
    };

    struct Impl
    {
        std::vector<Slot> slots;
        uint64_t nextId = 0;
        int emitting = 0;

        void remove (uint64_t id)
        {
            for (auto& s : slots)
                if (s.id == id)
                    s.fn = nullptr;
            if (emitting == 0)
                compact();
        }

        void compact()
        {
            slots.erase (std::remove_if (slots.begin(), slots.end(), [] (const Slot& s) { return s.fn == nullptr; }), slots.end());
        }
    };

    std::shared_ptr<Impl> impl;
};

} // namespace brantel::foundation
