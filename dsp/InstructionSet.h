#pragma once

#include <vector>

namespace quorvane::dsp
{
/** The instruction sets the chain's per-sample loops are built for. The best one the machine runs
    is chosen once, at the first block; a baseline x86-64 machine runs the baseline build. */
enum class InstructionSet
{
    baseline, ///< SSE2, every x86-64 machine (and any other architecture)
    avx2,     ///< AVX2 and FMA
    avx512    ///< AVX-512 F, DQ, VL and BW
};

const char* getName (InstructionSet set) noexcept;

/** Those this machine runs, baseline first. Allocates: for tests and benchmarks. */
std::vector<InstructionSet> getSupportedInstructionSets();

/** The set every chain uses from its next call on. */
InstructionSet getInstructionSet() noexcept;

/** Makes every chain use `set` from its next call on; returns false, changing nothing, when the
    machine cannot run it. For tests and benchmarks, which compare the builds. */
bool useInstructionSet (InstructionSet set) noexcept;
} // namespace quorvane::dsp
