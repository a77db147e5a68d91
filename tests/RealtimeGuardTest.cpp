// The real-time checks elsewhere are only worth something if the guard sees
// what it claims to see.

#include "support/RealtimeGuards.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

TEST (RealtimeGuard, SeesHeapAllocationsAndMutexLocks)
{
    std::mutex mutex;
    juce::CriticalSection section;

    ScopedRealtimeGuard guard;
    {
        auto block = std::make_unique<std::vector<float>> (1024);
        juce::HeapBlock<float> heap (256, true);
        const std::lock_guard<std::mutex> lock (mutex);
        const juce::ScopedLock juceLock (section);
        block->push_back (heap[0]);
    }

    EXPECT_GE (guard.allocations(), 3);
    if (ScopedRealtimeGuard::locksAreCounted())
    {
        EXPECT_GE (guard.locks(), 2);
    }
}

TEST (RealtimeGuard, CountsNothingOnOtherThreadsOrOutsideItsScope)
{
    {
        auto outside = std::make_unique<int> (1);
    }

    ScopedRealtimeGuard guard;
    std::thread worker ([] { auto elsewhere = std::make_unique<std::vector<int>> (64); });
    worker.join();
    const auto afterThread = guard.allocations();

    // Starting the thread itself may allocate on this thread; the worker's
    // own vector must not be counted here.
    auto mine = std::make_unique<int> (2);
    EXPECT_EQ (guard.allocations(), afterThread + 1);
}
