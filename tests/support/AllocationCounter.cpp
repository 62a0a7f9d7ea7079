/*
 * Counts heap allocations per thread by replacing every global operator new and delete form with
 * versions that report to the innermost live AllocationCounter on the calling thread. Counters
 * nest: each constructor makes itself the thread's active counter and keeps the one it replaced,
 * and its destructor puts that one back, so counters on a thread must be destroyed in reverse
 * order of construction. Plain requests go to malloc and aligned ones to an aligned allocator, and
 * each delete form has to reach the free function that matches its new.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined (_WIN32)
 #include <malloc.h> // _aligned_malloc: the Windows C runtime has no aligned_alloc
#endif

namespace
{
    // Innermost live counter of this thread, or null when nothing is counted; being thread_local,
    // allocations on other threads never reach a counter made here.
    thread_local AllocationCounter* activeCounter = nullptr;
}

// Keeps the counter that was active so the destructor can restore it; while an inner counter
// lives, the outer one sees nothing.
AllocationCounter::AllocationCounter() noexcept : previous (activeCounter)
{
    activeCounter = this;
}

AllocationCounter::~AllocationCounter()
{
    activeCounter = previous;
}

void AllocationCounter::recordAllocation() noexcept
{
    if (activeCounter != nullptr)
        ++activeCounter->allocations;
}

void AllocationCounter::recordDeallocation() noexcept
{
    if (activeCounter != nullptr)
        ++activeCounter->deallocations;
}

//==============================================================================
// Replacements of the global allocation functions that report to the counter.

namespace
{
    void* allocate (std::size_t size)
    {
        // Counted before the attempt, so a request that ends in bad_alloc still adds one.
        AllocationCounter::recordAllocation();

        // A size of 0 is raised to 1 so that malloc hands back a distinct non-null pointer, as
        // operator new must.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        AllocationCounter::recordAllocation();
        const auto align = static_cast<std::size_t> (alignment);
        // aligned_alloc needs a size that is a multiple of the alignment: for 100 bytes at 64,
        // (100 + 63) / 64 * 64 = 128.
        const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

       #if defined (_WIN32)
        if (void* p = _aligned_malloc (rounded, align))
            return p;
       #else
        if (void* p = std::aligned_alloc (align, rounded))
            return p;
       #endif

        throw std::bad_alloc();
    }

    void release (void* p) noexcept
    {
        // Deleting null is legal and counts nothing, so frees pair with real allocations.
        if (p != nullptr)
            AllocationCounter::recordDeallocation();

        std::free (p);
    }

    void releaseAligned (void* p) noexcept
    {
        if (p != nullptr)
            AllocationCounter::recordDeallocation();

       #if defined (_WIN32)
        // Memory from _aligned_malloc may only be released by _aligned_free.
        _aligned_free (p);
       #else
        std::free (p);
       #endif
    }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn bad_alloc into a null return; the attempt is still counted.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Sized and unsized forms share one release, since free needs no size.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
// Aligned deletes must pair with the aligned news, which may come from _aligned_malloc.
void operator delete (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { releaseAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { releaseAligned (p); }
