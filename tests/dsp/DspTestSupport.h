#pragma once

#include "dsp/TremoloChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvane::test
{
using Signal = std::vector<float>;

inline Signal sine (double hz, double fs, int n, float amplitude = 0.5f)
{
    Signal s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / fs);
    return s;
}

inline double rms (const Signal& s, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, s.size());
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) s[i] * s[i];
    return std::sqrt (sum / (double) std::max<size_t> (to - from, 1));
}

/** Runs a chain over per-channel signals in host blocks of `block` samples. */
inline void run (dsp::TremoloChain& chain, std::vector<Signal>& channels, int block, const dsp::Controls& controls,
                 const dsp::Transport& transport = {})
{
    const auto n = (int) channels[0].size();
    std::vector<float*> ptrs (channels.size());
    for (int start = 0; start < n; start += block)
    {
        for (size_t k = 0; k < channels.size(); ++k)
            ptrs[k] = channels[k].data() + start;
        chain.process (ptrs.data(), (int) channels.size(), std::min (block, n - start), controls, transport);
    }
}

inline dsp::TremoloChain prepared (const dsp::Controls& c, double fs = 48000.0, int channels = 2)
{
    dsp::TremoloChain chain;
    // The first prepare starts the crossover from the previous target and glides; a second one
    // starts settled at the parameter's value.
    chain.prepare (fs, channels, c, {});
    chain.prepare (fs, channels, c, {});
    return chain;
}
/** A test run once per instruction-set build of the chain that this machine runs; the set in use
    before is restored afterwards. */
class EachInstructionSet : public ::testing::TestWithParam<dsp::InstructionSet>
{
protected:
    void SetUp() override
    {
        previous = dsp::getInstructionSet();
        ASSERT_TRUE (dsp::useInstructionSet (GetParam()));
    }

    void TearDown() override { dsp::useInstructionSet (previous); }

private:
    dsp::InstructionSet previous {};
};

inline std::string instructionSetName (const ::testing::TestParamInfo<dsp::InstructionSet>& param)
{
    return dsp::getName (param.param);
}
} // namespace quorvane::test

#define QUORVANE_ON_EACH_INSTRUCTION_SET(suite)                                                                \
    INSTANTIATE_TEST_SUITE_P (InstructionSets, suite,                                                           \
                              ::testing::ValuesIn (quorvane::dsp::getSupportedInstructionSets()),            \
                              quorvane::test::instructionSetName)
