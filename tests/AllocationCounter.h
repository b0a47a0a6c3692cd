#pragma once

#include <cstddef>

namespace quorvane::test
{
/** Counts heap allocations made by this thread while an instance is alive. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    std::size_t count() const;
};
} // namespace quorvane::test
