#pragma once

#include <cmath>

namespace quorvane::dsp
{
/** One second-order section, transposed direct form II, double precision; state per channel. */
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1[2] {}, s2[2] {};

    double process (double x, int channel) noexcept
    {
        const auto y = b0 * x + s1[channel];
        s1[channel] = b1 * x - a1 * y + s2[channel];
        s2[channel] = b2 * x - a2 * y;
        return y;
    }

    void copyCoefficients (const BiquadSection& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
    }

    void clear() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0; }
};

/** Butterworth (Q = 1/√2) low- and high-pass coefficients; two of each make a Linkwitz-Riley pair. */
inline void designCrossover (double frequency, double sampleRate, BiquadSection& low, BiquadSection& high) noexcept
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    const auto w = twoPi * frequency / sampleRate;
    const auto sn = std::sin (w);
    const auto cs = std::cos (w);
    const auto alpha = sn / 1.4142136;
    const auto a0 = 1.0 + alpha;

    low.b0 = (1.0 - cs) / 2.0 / a0;
    low.b1 = (1.0 - cs) / a0;
    low.b2 = low.b0;
    high.b0 = (1.0 + cs) / 2.0 / a0;
    high.b1 = -(1.0 + cs) / a0;
    high.b2 = high.b0;
    low.a1 = high.a1 = -2.0 * cs / a0;
    low.a2 = high.a2 = (1.0 - alpha) / a0;
}
} // namespace quorvane::dsp
