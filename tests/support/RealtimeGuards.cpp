/*
 * Counts, per thread, the heap allocations and mutex locks made while a ScopedRealtimeGuard is
 * alive. In a sanitizer build the sanitizer's malloc hook feeds the allocation count and locks go
 * uncounted. Otherwise the allocation functions and the two mutex-lock calls are defined here and
 * forward to the C library. Each hook increments its counter only while the current thread's
 * counting flag is set, and the guard's constructor and destructor toggle that flag.
 */
#include "support/RealtimeGuards.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TONVEK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TONVEK_TEST_SANITIZED 1
#endif
#endif

namespace
{
// Thread-local, so allocations made on other threads never reach a guard's count.
thread_local bool counting = false;
thread_local long allocationCount = 0;
thread_local long lockCount = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}

[[maybe_unused]] inline void noteLock() noexcept
{
    if (counting)
        ++lockCount;
}
} // namespace

#if TONVEK_TEST_SANITIZED

// Declared here rather than through <sanitizer/allocator_interface.h>, which
// only clang ships; GCC's and clang's sanitizer runtimes both provide it.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void mallocHook (const volatile void*, size_t) { noteAllocation(); }
void freeHook (const volatile void*) {}

// Runs during static initialisation, so the hooks are in place before any test builds a guard;
// freeHook does nothing because frees are not counted.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook);
} // namespace

bool ScopedRealtimeGuard::locksAreCounted() noexcept { return false; }

#else

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    // These definitions in the test binary take the place of the C library's, and forward to
    // glibc's internal __libc_ entry points so that they never call themselves.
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
        // Rejects an alignment that is not a power of two or not a multiple of the pointer size:
        // on 64-bit, 24 fails and 32 passes. The attempt is counted either way.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* ptr)
    {
        __libc_free (ptr);
    }

    using MutexFn = int (*) (pthread_mutex_t*);

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // Looked up once, on the first call; RTLD_NEXT finds the next definition after this one,
        // which is the real pthread function.
        static const auto real = reinterpret_cast<MutexFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        noteLock();
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        static const auto real = reinterpret_cast<MutexFn> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        noteLock();
        return real (mutex);
    }
}

bool ScopedRealtimeGuard::locksAreCounted() noexcept { return true; }

#endif

// The counters belong to the thread and are shared by every guard on it, so a second guard on the
// same thread zeroes the counts, and its destructor stops counting for both.
ScopedRealtimeGuard::ScopedRealtimeGuard()
{
    allocationCount = 0;
    lockCount = 0;
    counting = true;
}

ScopedRealtimeGuard::~ScopedRealtimeGuard()
{
    counting = false;
}

long ScopedRealtimeGuard::allocations() const noexcept { return allocationCount; }
long ScopedRealtimeGuard::locks() const noexcept { return lockCount; }
