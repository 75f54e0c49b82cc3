#pragma once

// Counts the heap allocations that the calling thread makes while a ScopedAllocationCount is alive.
//
// Only a test binary that compiles AllocationCounter.cpp (which replaces the global operator new and delete) counts
// anything; tests/CMakeLists.txt lists those binaries. Other threads (JUCE's, the test's own helpers) are never
// counted, so a test can count exactly the calls it makes on the audio path.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    long count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long startCount = 0;
    bool wasCounting = false;
};
