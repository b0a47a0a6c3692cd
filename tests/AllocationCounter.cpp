// Replaces the global allocation functions for the test binary so a test can prove that a piece
// of code allocates nothing: allocations are counted only on a thread inside a counter's scope.

#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Both variables are per thread, so allocations made by other threads while a counter is alive
// neither show up in its count nor race with it.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

// Counts the attempt before it is made, so a failed allocation counts too. malloc may return null
// for zero bytes, but operator new must not, so a request for 0 asks for 1.
void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes at alignment 16
    // become (20 + 15) / 16 * 16 = 32.
    const auto a = (std::size_t) alignment;
   #ifdef _WIN32 // no aligned_alloc in the Windows C runtime
    if (void* p = _aligned_malloc (size == 0 ? 1 : size, a))
   #else
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
   #endif
        return p;
    throw std::bad_alloc();
}

// Must mirror allocateAligned: a block from _aligned_malloc may not go to plain free, whereas one
// from aligned_alloc must.
void freeAligned (void* p) noexcept
{
   #ifdef _WIN32
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }

namespace quorvane::test
{
ScopedAllocationCounter::ScopedAllocationCounter()
{
    // Counters on one thread share one count, so each new one starts it again from zero.
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

// Reads the calling thread's count, so call it on the thread that created the counter.
std::size_t ScopedAllocationCounter::count() const { return allocations; }
} // namespace quorvane::test
