#pragma once

// Counts the heap allocations that the calling thread makes while a ScopedAllocationCount is alive (armed).
//
// Every way in counts: malloc, calloc, realloc, the aligned allocators and every form of operator new (plain,
// array, sized, aligned, nothrow). JUCE's HeapBlock, behind MidiBuffer, Array and AudioBuffer, allocates with
// malloc and realloc, so a counter of operator new alone would miss most of what the audio path could allocate.
//
// Only a test binary that compiles AllocationCounter.cpp counts anything; tests/CMakeLists.txt lists those
// binaries. In a normal build that file replaces the C allocator and operator new (forwarding to glibc's own
// allocator). Under AddressSanitizer or ThreadSanitizer, whose runtimes own the allocator, it replaces nothing:
// it counts through the sanitizer's allocation hook instead, which those entry points run, so the sanitizer keeps
// all its checks (ThreadSanitizer's aligned_alloc alone bypasses the hook; the audio path does not use it). Other threads (JUCE's, the test's own helpers) are never counted, so a test can
// arm the count around exactly the calls it makes on the audio path.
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
