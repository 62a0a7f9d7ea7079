// Heap held by one prepared processor instance, and no growth while audio runs.
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace memory_tests
{

using namespace juce;

namespace
{
    size_t heapInUse()
    {
       #if defined (_WIN32)
        // The C runtime's heap, block by block (Windows has no mallinfo).
        size_t used = 0;
        _HEAPINFO entry {};

        while (_heapwalk (&entry) == _HEAPOK)
            if (entry._useflag == _USEDENTRY)
                used += entry._size;

        return used;
       #else
        return mallinfo2().uordblks;
       #endif
    }

    void runAudio (ProcessorHarness& h, double seconds)
    {
        AudioBuffer<float> buffer (2, h.blockSize);
        MidiBuffer midi;
        Random random (5);

        for (int block = 0; block < (int) (seconds * h.sampleRate) / h.blockSize; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < h.blockSize; ++i)
                    buffer.setSample (c, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));

            h->processBlock (buffer, midi);
        }
    }
}

TEST (ProcessorMemory, OnePreparedInstanceHoldsAtMostEightMegabytes)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator does not report the heap in use";
   #endif

    // A first instance pays for what every instance shares (JUCE's singletons, fonts, the
    // embedded images' caches); the second one shows what an instance itself costs.
    ProcessorHarness first;
    first.prepare (48000.0, 512);
    runAudio (first, 1.0);

    const auto before = heapInUse();
    {
        ProcessorHarness second;
        second.prepare (48000.0, 512);
        runAudio (second, 1.0);   // lets the background loader deliver its engine

        const auto instanceBytes = heapInUse() - before;
        std::cout << "heap held by one prepared instance at 48 kHz: " << instanceBytes / 1024 << " KiB" << std::endl;
        EXPECT_LT (instanceBytes, 8u * 1024u * 1024u);

        // Nothing grows while audio runs.
        const auto running = heapInUse();
        runAudio (second, 2.0);
        EXPECT_LE (heapInUse(), running + 64u * 1024u);
    }
}

} // namespace memory_tests
