/*
 * Detects which instruction sets the processor can run and holds the one in use in a single atomic
 * shared by the whole process. The first query picks the best supported set and stores it, and
 * later queries just read it back. An explicit choice goes through the same support check before
 * it replaces the stored value.
 */
#include "dsp/InstructionSet.h"

#include <atomic>

namespace quorvane::dsp
{
namespace
{
    bool isSupported (InstructionSet set) noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        __builtin_cpu_init(); // a plug-in may be loaded before the runtime's own constructor ran
        switch (set)
        {
            case InstructionSet::baseline:
                return true;
            case InstructionSet::avx2:
                return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
            case InstructionSet::avx512:
                // AVX2 and FMA are required here too, so a machine that passes this test also
                // passes the avx2 one.
                return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")
                    && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                    && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw");
        }
        // Reached only by a value outside the enumeration, which counts as unsupported.
        return false;
#else
        return set == InstructionSet::baseline;
#endif
    }

    InstructionSet best() noexcept
    {
        // Tried from the most demanding set down, so the first match is the best one.
        for (const auto set : { InstructionSet::avx512, InstructionSet::avx2 })
            if (isSupported (set))
                return set;
        return InstructionSet::baseline;
    }

    // Filled on first use, so detection never depends on static initialisation order.
    std::atomic<int> selected { -1 };
} // namespace

const char* getName (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::baseline: return "baseline";
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::avx512: return "avx512";
    }
    return "?";
}

std::vector<InstructionSet> getSupportedInstructionSets()
{
    std::vector<InstructionSet> sets;
    for (const auto set : { InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512 })
        if (isSupported (set))
            sets.push_back (set);
    return sets;
}

InstructionSet getInstructionSet() noexcept
{
    auto s = selected.load (std::memory_order_relaxed);
    // Negative means nothing has been chosen yet. Threads that arrive here together detect the
    // same machine and store the same value, so no lock is needed between them.
    if (s < 0)
    {
        s = (int) best();
        selected.store (s, std::memory_order_relaxed);
    }
    return (InstructionSet) s;
}

bool useInstructionSet (InstructionSet set) noexcept
{
    if (! isSupported (set))
        return false;
    selected.store ((int) set, std::memory_order_relaxed);
    return true;
}
} // namespace quorvane::dsp
