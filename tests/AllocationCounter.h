#pragma once

#include <atomic>
#include <cstddef>

namespace brantel::test
{
/**
    Counts heap allocations made by the current thread while an instance is alive.
    The test binary replaces the global operator new to feed it.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};

} // namespace brantel::test
