// Replacement global operator new and delete that count, per thread, the allocations made while counting is on.
// Memory comes from malloc / aligned_alloc and goes back to free, like the standard library's own versions.
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// One flag and one total per thread, so allocations on other threads do not disturb a measurement
// and no lock is needed. Both have constant initial values, so they are ready even for allocations
// made before main.
thread_local bool counting = false;
thread_local long allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    // malloc may return null for a size of 0, which would look like a failure, while operator new
    // must return a usable pointer. Asking for 1 byte avoids that.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;

    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up: 100 bytes at alignment 64 give 163 / 64 = 2, so 128. Size 0 rounds to 0 and is
    // replaced by one full alignment unit below.
    const auto rounded = (size + align - 1) / align * align;   // aligned_alloc wants a multiple of the alignment

    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

// Remembers the total and the previous flag before switching counting on, so scopes can be nested.
// An outer scope also counts what an inner one sees.
ScopedAllocationCount::ScopedAllocationCount() noexcept
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    // Puts back the earlier flag instead of false, so the end of an inner scope does not stop an
    // outer one.
    counting = wasCounting;
}

long ScopedAllocationCount::count() const noexcept { return allocations - startCount; }

//======================================================================================================================
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms must report failure as null, so the bad_alloc stops here. The failed
    // attempt has been counted by then.
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}

// free accepts memory from both malloc and aligned_alloc, so the size and alignment arguments of
// the other forms can be ignored. Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
