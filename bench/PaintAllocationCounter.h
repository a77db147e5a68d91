#pragma once

/** Counts the heap allocations (malloc and friends, which operator new and
    JUCE's own heap blocks both end in) made by the current thread while an
    instance is alive. In a sanitizer build the sanitizer owns malloc and
    nothing is counted: isCounting() says so. */
class PaintAllocationCounter
{
public:
    PaintAllocationCounter();
    ~PaintAllocationCounter();

    PaintAllocationCounter (const PaintAllocationCounter&) = delete;
    PaintAllocationCounter& operator= (const PaintAllocationCounter&) = delete;

    long allocations() const noexcept;
    static bool isCounting() noexcept;
};
