/*
 * Runs a table of small allocate-and-release actions, each under its own counter, and expects at
 * least two counts from each. A last part takes a reading after another thread has run and expects
 * exactly two more from one malloc and free. The C functions are reached through volatile
 * pointers, and objects are passed to escape, so that the calls really happen.
 */
#include "AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>

namespace brantel
{
namespace
{
    // Called through volatile pointers so the compiler cannot drop a matched allocation and release.
    void* (*volatile mallocFn) (size_t) = &std::malloc;
    void* (*volatile callocFn) (size_t, size_t) = &std::calloc;
    void* (*volatile reallocFn) (void*, size_t) = &std::realloc;
    void (*volatile freeFn) (void*) = &std::free;
    void* (*volatile alignedAllocFn) (size_t, size_t) = &std::aligned_alloc;
    void* (*volatile memalignFn) (size_t, size_t) = &memalign;
    int (*volatile posixMemalignFn) (void**, size_t, size_t) = &posix_memalign;

    /** Makes the memory look used, so the compiler keeps an allocation it could otherwise drop. */
    void escape (const void* p) { asm volatile ("" : : "g"(p) : "memory"); }
} // namespace

TEST (AllocationCounter, CountsEveryDoorIntoTheHeap)
{
    // Without the C replacements, cases such as malloc and free would count 0 and fail.
    if (! test::ScopedAllocationCounter::countsCFunctions())
        GTEST_SKIP() << "a sanitizer's allocator is in charge";

    // Built before any counter exists, so the table's own allocations stay out of the counts.
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        { "malloc and free", [] { freeFn (mallocFn (64)); } },
        { "calloc and free", [] { freeFn (callocFn (4, 16)); } },
        { "realloc twice", [] { freeFn (reallocFn (reallocFn (nullptr, 16), 4096)); } },
        { "aligned_alloc", [] { freeFn (alignedAllocFn (64, 128)); } },
        { "memalign", [] { freeFn (memalignFn (64, 128)); } },
        { "posix_memalign", [] { void* p = nullptr; posixMemalignFn (&p, 64, 128); freeFn (p); } },
        { "new and delete", [] { auto* v = new std::vector<int> (3); escape (v); delete v; } },
        { "HeapBlock", [] { juce::HeapBlock<float> block (256); escape (block.get()); } },
        { "AudioBuffer resized", [] { juce::AudioBuffer<float> buffer (2, 64); buffer.setSize (2, 65); escape (buffer.getReadPointer (0)); } },
        { "MidiBuffer growing", [] { juce::MidiBuffer midi; midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0); } },
    };

    for (const auto& [name, allocate] : cases)
    {
        // A new counter starts each case from zero. Two is a lower bound, since a case may do
        // more: the realloc one makes 3 calls, two reallocs and a free.
        test::ScopedAllocationCounter counter;
        allocate();
        EXPECT_GE (counter.count(), 2u) << name; // every case takes memory and gives it back
    }

    // Other threads' allocations are theirs.
    test::ScopedAllocationCounter counter;
    std::thread other ([] { freeFn (mallocFn (32)); });
    other.join();
    // Read after the join, because starting a thread may itself allocate on this one.
    const auto afterThread = counter.count();
    freeFn (mallocFn (32));
    EXPECT_EQ (counter.count(), afterThread + 2);
}

} // namespace brantel
