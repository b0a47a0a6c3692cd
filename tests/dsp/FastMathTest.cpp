/*
 * Compares fast math approximations with the standard library over the range listed for each, then
 * pins a few single values. A table row holds a name, the two functions, the range and the bound.
 * worstError scans the range, and the test holds its result against the bound.
 */
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace quorvane::dsp;

namespace
{
struct Approximation
{
    const char* name;
    std::function<double (double)> fast, exact;
    double from, to, tolerance; ///< absolute
};

// Scans evenly spaced points, both ends included, and returns the largest absolute difference. For
// a range of -12 to 12 the points lie 24 / 200000 = 0.00012 apart.
double worstError (const Approximation& a)
{
    constexpr int steps = 200000;
    double worst = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const auto x = a.from + (a.to - a.from) * i / steps;
        worst = std::max (worst, std::abs (a.fast (x) - a.exact (x)));
    }
    return worst;
}
} // namespace

TEST (FastMath, ApproximationsHoldTheirAccuracy)
{
    // Float functions get their argument as a float, so the exact value is taken at that float.
    const Approximation table[] {
        { "sinCycles", [] (double c) { return fast::sinCycles (c); },
          [] (double c) { return std::sin (2.0 * M_PI * c); }, -0.75, 1.25, 1.0e-11 },
        { "tanh (double)", [] (double x) { return fast::tanh (x); }, [] (double x) { return std::tanh (x); },
          -30.0, 30.0, 1.0e-11 },
        { "exp (double)", [] (double x) { return fast::exp (x) / std::exp (x); }, [] (double) { return 1.0; },
          -40.0, 40.0, 1.0e-11 },
        { "pow16", [] (double x) { return fast::pow16 ((float) x); },
          [] (double x) { return std::pow ((double) (float) x, 1.6); }, 0.0, 1.0, 2.0e-7 },
        { "asinf", [] (double x) { return fast::asinf ((float) x); },
          [] (double x) { return std::asin ((double) (float) x); }, -1.0, 1.0, 3.0e-7 },
        { "tanhf", [] (double x) { return fast::tanhf ((float) x); },
          [] (double x) { return std::tanh ((double) (float) x); }, -12.0, 12.0, 2.0e-7 },
        { "exp2f", [] (double x) { return fast::exp2f ((float) x) / std::exp2 ((double) (float) x); },
          [] (double) { return 1.0; }, -100.0, 100.0, 3.0e-7 },
    };

    // The two exponential rows return fast / exact and compare it with 1, so their bound is a
    // relative error; an absolute one would mean little for results from e^-40 to e^40.
    for (const auto& a : table)
        EXPECT_LE (worstError (a), a.tolerance) << a.name;

    // Exact points the chain relies on.
    EXPECT_EQ (fast::sinCycles (0.0), 0.0);
    EXPECT_EQ (fast::tanh (0.0), 0.0);
    // The two ends must mirror each other exactly, not just within the bound above.
    EXPECT_EQ (fast::asinf (1.0f), fast::asinf (-1.0f) * -1.0f);
    // The result only has to be negligible here, not exactly 0.
    EXPECT_LT (fast::pow16 (0.0f), 1.0e-30f);
    EXPECT_NEAR (fast::pow16 (1.0f), 1.0f, 1.2e-7f);
}
