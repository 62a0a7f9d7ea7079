#pragma once

#include <atomic>
#include <cstddef>

/** Counts the heap allocations made on the calling thread while an instance is alive.

    The test executables replace the global operator new and delete; each call on a thread
    that has a live counter adds one, so code under test can be checked to allocate nothing
    (for instance around a process call on the audio path). */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations and frees seen on this thread since construction. */
    std::size_t getAllocations() const noexcept { return allocations; }
    std::size_t getDeallocations() const noexcept { return deallocations; }

    static void recordAllocation() noexcept;
    static void recordDeallocation() noexcept;

private:
    AllocationCounter* previous = nullptr;
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
};
