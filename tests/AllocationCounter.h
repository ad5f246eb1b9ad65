#pragma once

#include <atomic>
#include <cstddef>

namespace brantel::test
{
/**
    Counts calls into the heap made by the current thread while an instance is alive: every
    operator new and delete, and malloc, calloc, realloc, reallocarray, free, aligned_alloc,
    memalign, posix_memalign, valloc and pvalloc (JUCE's HeapBlock, behind AudioBuffer,
    MidiBuffer and MemoryBlock, allocates with the C functions). The test binary replaces all
    of them to feed it. Loaded plug-ins reach the same replacements, so what a hosted plug-in
    does on the counting thread counts too.

    Under a sanitizer, which brings its own allocator, only operator new is counted.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    size_t count() const noexcept;

    /** Whether the C allocation functions are counted in this build. */
    static bool countsCFunctions() noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};

} // namespace brantel::test
