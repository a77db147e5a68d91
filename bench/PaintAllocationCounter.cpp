/*
 * Counts heap allocations per thread by defining the C allocation functions under their standard
 * names, each forwarding to glibc's __libc_ entry points and bumping a thread-local count while
 * counting is on. The constructor resets the count and switches counting on, the destructor
 * switches it off, and allocations() reads the count. In sanitizer builds none of these functions
 * are defined and isCounting() reports false, so callers can leave the figure out.
 */
#include "PaintAllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC marks sanitizer builds with these macros; Clang is checked through __has_feature below.
#define TONVEK_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TONVEK_BENCH_SANITIZED 1
#endif
#endif

namespace
{
// Thread-local, so allocations made by other threads while an instance is alive never count.
thread_local bool counting = false;
thread_local long allocationCount = 0;

[[maybe_unused]] inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}
} // namespace

#if TONVEK_BENCH_SANITIZED

bool PaintAllocationCounter::isCounting() noexcept
{
    return false;
}

#else

// glibc's own entry points under the standard names, so every allocation of
// the process passes through here first.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* ptr, size_t size)
    {
        noteAllocation();
        return __libc_realloc (ptr, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        // Alignment must be a power of two and a multiple of sizeof(void*): on 64-bit, 24 fails;
        // the call is counted even then.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Frees are passed on but never counted.
    void free (void* ptr)
    {
        __libc_free (ptr);
    }
}

bool PaintAllocationCounter::isCounting() noexcept { return true; }

#endif

PaintAllocationCounter::PaintAllocationCounter()
{
    allocationCount = 0;
    counting = true;
}

PaintAllocationCounter::~PaintAllocationCounter()
{
    counting = false;
}

long PaintAllocationCounter::allocations() const noexcept { return allocationCount; }
