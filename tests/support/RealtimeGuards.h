#pragma once

/** Counts heap allocations and mutex locks made by the current thread while
    an instance is alive, so a test can assert that an audio callback does
    neither.

    Allocations: malloc and friends are interposed in the test binary (in a
    sanitizer build, the sanitizer's allocation hooks count them instead).
    Locks: pthread_mutex_lock/trylock are interposed; a sanitizer build does
    not count locks (its own interceptors own those symbols), and
    locksAreCounted() says so.
*/
class ScopedRealtimeGuard
{
public:
    ScopedRealtimeGuard();
    ~ScopedRealtimeGuard();

    ScopedRealtimeGuard (const ScopedRealtimeGuard&) = delete;
    ScopedRealtimeGuard& operator= (const ScopedRealtimeGuard&) = delete;

    long allocations() const noexcept;
    long locks() const noexcept;

    static bool locksAreCounted() noexcept;
};
