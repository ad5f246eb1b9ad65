/*
 * Replaces the C allocation functions and the global operators new and delete with versions that
 * add to a per-thread count and then forward to the real allocator. The count moves only while the
 * thread's flag is set, which the scoped counter does when it is constructed and undoes when it is
 * destroyed. Where a sanitizer is detected, the C replacements are left out and the operators call
 * the standard functions, still counting.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define CINDERHOLD_COUNT_C_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define CINDERHOLD_COUNT_C_ALLOCATIONS 0
 #endif
#endif
#ifndef CINDERHOLD_COUNT_C_ALLOCATIONS
 // Reached when neither the predefined macros nor the feature test reported a sanitizer, so the C
 // functions are replaced by default.
 #define CINDERHOLD_COUNT_C_ALLOCATIONS 1
#endif

namespace
{
// Plain values without constructors: the allocator functions below may run before any static
// initialiser, and reading these must never allocate.
thread_local bool counting = false;
thread_local size_t allocations = 0;

inline void note() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#if CINDERHOLD_COUNT_C_ALLOCATIONS
// glibc exports its allocator under these names as well, so the replacements can forward to it.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);

void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    // One count whether the block grows in place or moves.
    note();
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, size_t count, size_t size)
{
    note();
    size_t total = 0;
    // A wrapped product would give the caller a block far too short: with a 64-bit size_t, 2^62 +
    // 1 items of 4 bytes wrap to 4. On overflow the old block stays allocated and unchanged.
    if (__builtin_mul_overflow (count, size, &total))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (p, total);
}

void free (void* p)
{
    // Freeing null releases nothing, so it is not counted.
    if (p != nullptr)
        note();
    __libc_free (p);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    note();
    // An alignment of 24 is a multiple of 8, but 24 & 23 is 16, so it is refused; 64 & 63 is 0 and
    // goes on. Errors come back as the return value, with *result left untouched.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (size_t size)
{
    note();
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    note();
    return __libc_pvalloc (size);
}
}
#endif

namespace
{
// operator new and delete count once themselves and reach the C functions without counting
// again, so each call into the heap is one count whichever door it took.
void* rawAlloc (std::size_t size) noexcept
{
   #if CINDERHOLD_COUNT_C_ALLOCATIONS
    // malloc may answer a size of 0 with null, which countedAlloc would take for a failure and
    // throw; asking for 1 byte avoids that.
    return __libc_malloc (size == 0 ? 1 : size);
   #else
    return std::malloc (size == 0 ? 1 : size);
   #endif
}

void* rawAlignedAlloc (std::size_t size, std::size_t alignment) noexcept
{
    // Rounds up to a multiple of the alignment, as C's aligned_alloc asks: 100 bytes at 64 become
    // (163 / 64) * 64 = 128. A size of 0 stays 0 here and is raised to one whole alignment below.
    const auto rounded = ((size + alignment - 1) / alignment) * alignment;
   #if CINDERHOLD_COUNT_C_ALLOCATIONS
    return __libc_memalign (alignment, rounded == 0 ? alignment : rounded);
   #else
    return std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded);
   #endif
}

void rawFree (void* p) noexcept
{
    if (p == nullptr)
        return;
    // Counted after the null check, so deleting null costs nothing, as with free.
    note();
   #if CINDERHOLD_COUNT_C_ALLOCATIONS
    __libc_free (p);
   #else
    std::free (p);
   #endif
}

void* countedAlloc (std::size_t size)
{
    note();
    if (auto* p = rawAlloc (size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t align)
{
    note();
    if (auto* p = rawAlignedAlloc (size, static_cast<std::size_t> (align)))
        return p;
    throw std::bad_alloc();
}

// Hands a failure back as null, where countedAlloc throws.
void* countedAllocNoThrow (std::size_t size) noexcept
{
    note();
    return rawAlloc (size);
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocNoThrow (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocNoThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void operator delete (void* p) noexcept { rawFree (p); }
void operator delete[] (void* p) noexcept { rawFree (p); }
void operator delete (void* p, std::size_t) noexcept { rawFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { rawFree (p); }
// The aligned forms can share rawFree because free also accepts blocks from memalign and
// aligned_alloc; size and alignment are not needed.
void operator delete (void* p, std::align_val_t) noexcept { rawFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { rawFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { rawFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { rawFree (p); }

namespace brantel::test
{
// Keep one alive per thread at a time. Count and flag belong to the thread, not the object, so a
// second instance restarts the count, and its end stops counting for both.
ScopedAllocationCounter::ScopedAllocationCounter()
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = false;
}

size_t ScopedAllocationCounter::count() const noexcept
{
    // Counting goes on after a reading, so two readings can be compared.
    return allocations;
}

bool ScopedAllocationCounter::countsCFunctions() noexcept
{
    return CINDERHOLD_COUNT_C_ALLOCATIONS != 0;
}

} // namespace brantel::test
