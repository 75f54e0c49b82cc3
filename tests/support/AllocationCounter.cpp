// The allocation counter of the real-time tests (see the header for what it counts and why).
//
// Normal build: malloc, calloc, realloc, free and the aligned allocators are replaced here, as glibc allows a
// program to do, and forward to glibc's own allocator (__libc_malloc and its siblings), so pointers from either
// side stay interchangeable and malloc_usable_size still works. operator new and delete in every form go through
// the replaced malloc and free, so each allocation is counted exactly once whichever way it came in.
//
// Sanitizer build: the runtime's allocator stays in place (replacing malloc would bypass its checks) and a malloc
// hook it calls for every allocation, whatever the entry point, does the counting.
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VELQORA_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VELQORA_COUNT_THROUGH_SANITIZER 1
    #endif
#endif

namespace
{
// Constant-initialised thread-locals: reading them inside malloc runs no initialiser and allocates nothing.
thread_local bool counting = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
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

#if VELQORA_COUNT_THROUGH_SANITIZER
//======================================================================================================================
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void countingMallocHook (const volatile void*, std::size_t) { noteAllocation(); }
void ignoringFreeHook (const volatile void*) {}

[[maybe_unused]] const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countingMallocHook, ignoringFreeHook) != 0;
} // namespace

#else
//======================================================================================================================
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();   // a realloc that happens to grow in place still asked the allocator from the audio path
    return __libc_realloc (p, size);
}

void free (void* p) noexcept { __libc_free (p); }

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}
} // extern "C"

namespace
{
// Out of line so the compiler does not pair an inlined malloc with delete's free and warn.
[[gnu::noinline]] void* allocate (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

[[gnu::noinline]] void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);

    if (void* p = aligned_alloc (align, size == 0 ? align : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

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
#endif
