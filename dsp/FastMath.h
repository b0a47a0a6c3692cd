#pragma once

#include <cstdint>
#include <cstring>

/*  Branch-free approximations of the few transcendental functions the chain needs per sample.
    Written so that GCC/Clang can vectorise loops over them with plain SSE2: selects instead of
    branches, rounding by the magic-number trick, exponents built with integer shifts. (GCC does
    so only with -fno-trapping-math -fno-math-errno, which CMakeLists.txt sets for the chain.)
    Each is accurate to the precision the chain keeps for that value (noted per function), so
    the float output matches the library functions up to single-precision rounding.
    Valid in round-to-nearest mode only (the default; the chain never changes it). */

namespace quorvane::dsp::fast
{
inline float bitsToFloat (std::uint32_t b) noexcept
{
    float f;
    std::memcpy (&f, &b, sizeof f);
    return f;
}
inline std::uint32_t floatToBits (float f) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &f, sizeof b);
    return b;
}
inline double bitsToDouble (std::uint64_t b) noexcept
{
    double d;
    std::memcpy (&d, &b, sizeof d);
    return d;
}
inline std::uint64_t doubleToBits (double d) noexcept
{
    std::uint64_t b;
    std::memcpy (&b, &d, sizeof b);
    return b;
}

inline float absf (float x) noexcept { return bitsToFloat (floatToBits (x) & 0x7fffffffu); }
/** |x| with the sign of s. */
inline float withSign (float x, float s) noexcept
{
    return bitsToFloat ((floatToBits (x) & 0x7fffffffu) | (floatToBits (s) & 0x80000000u));
}

/** sin (2π × cycles) for |cycles| < 2^50; absolute error below 1e-11 (Taylor to degree 15 on ±π/2). */
inline double sinCycles (double cycles) noexcept
{
    constexpr double roundMagic = 6755399441055744.0;       // 1.5 × 2^52: adding it rounds to an integer
    auto t = cycles - ((cycles + roundMagic) - roundMagic); // -0.5 .. 0.5, exact
    const auto half = t < 0.0 ? -0.5 : 0.5;
    t = (t > 0.25 || t < -0.25) ? half - t : t; // sin (π - θ) = sin θ; now -0.25 .. 0.25, exact
    const auto x = 6.283185307179586476925286766559 * t;
    const auto z = x * x;
    auto p = -1.0 / 1307674368000.0; // -1/15!
    p = p * z + 1.0 / 6227020800.0;
    p = p * z - 1.0 / 39916800.0;
    p = p * z + 1.0 / 362880.0;
    p = p * z - 1.0 / 5040.0;
    p = p * z + 1.0 / 120.0;
    p = p * z - 1.0 / 6.0;
    return x + x * z * p;
}

/** 2^x in float for x in -126 .. 127 (not checked); relative error about 2 ulp. */
inline float exp2fUnchecked (float x) noexcept
{
    constexpr float roundMagic = 12582912.0f; // 1.5 × 2^23
    const auto shifted = x + roundMagic;
    const auto k = shifted - roundMagic;
    const auto f = x - k; // -0.5 .. 0.5
    auto p = 1.535336188319500e-4f;
    p = p * f + 1.339887440266574e-3f;
    p = p * f + 9.618437357674640e-3f;
    p = p * f + 5.550332471162809e-2f;
    p = p * f + 2.402264791363012e-1f;
    p = p * f + 6.931472028550421e-1f;
    p = p * f + 1.0f;
    // The low mantissa bits of `shifted` hold k; adding it to the exponent field scales by 2^k.
    const auto scale = bitsToFloat ((floatToBits (shifted) + 127u) << 23);
    return p * scale;
}

/** 2^x in float for x in -126 .. 127; relative error about 2 ulp. Smaller x gives 2^-126 or less, not 0. */
inline float exp2f (float x) noexcept
{
    return exp2fUnchecked (x < -126.0f ? -126.0f : (x > 127.0f ? 127.0f : x));
}

/** Natural log in float for normal x > 0, as (ln of the mantissa, binary exponent); each to about 2 ulp. */
inline float logMantissa (float x, float& exponent) noexcept
{
    const auto bits = floatToBits (x);
    // Mantissa into [√½, √2), so the series works around 1 where log is small.
    const auto adjusted = bits + (0x3f800000u - 0x3f3504f3u);
    exponent = (float) ((std::int32_t) (adjusted >> 23) - 127);
    const auto m = bitsToFloat ((adjusted & 0x007fffffu) + 0x3f3504f3u);
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| ≤ 0.1716: the series to s^9 is exact to 2e-9.
    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto z = s * s;
    auto p = 1.0f / 9.0f;
    p = p * z + 1.0f / 7.0f;
    p = p * z + 1.0f / 5.0f;
    p = p * z + 1.0f / 3.0f;
    const auto s2 = s + s;
    return s2 + s2 * z * p;
}

/** x^1.6 in float for 0 ≤ x ≤ 1, error about 3 ulp; below x = 1e-20 it gives 1e-32 (the true
    value is smaller still, and 1 - d·x^1.6 rounds to 1 either way). */
inline float pow16 (float x) noexcept
{
    float e;
    const auto ln = logMantissa (x > 1.0e-20f ? x : 1.0e-20f, e);
    return exp2fUnchecked (ln * (1.6f * 1.44269504088896341f) + 1.6f * e);
}

/** asin x in float for x in -1 .. 1, in radians; error about 1 ulp. */
inline float asinf (float x) noexcept
{
    const auto a = absf (x);
    const auto big = a > 0.5f;
    const auto z = big ? 0.5f * (1.0f - a) : a * a;
    const auto s = big ? __builtin_sqrtf (z) : a; // z ≥ 0 here
    auto p = 4.2163199048e-2f;
    p = p * z + 2.4181311049e-2f;
    p = p * z + 4.5470025998e-2f;
    p = p * z + 7.4953002686e-2f;
    p = p * z + 1.6666752422e-1f;
    const auto r = s + s * z * p;
    return withSign (big ? 1.57079632679489662f - 2.0f * r : r, x);
}

/** tanh x in float; error about 2 ulp. */
inline float tanhf (float x) noexcept
{
    const auto a = absf (x);
    // Small arguments: odd polynomial; large: 1 - 2 / (e^2a + 1), which is 1 in float beyond 9.
    const auto z = a * a;
    auto p = -5.70498872745e-3f;
    p = p * z + 2.06390887954e-2f;
    p = p * z - 5.37397155531e-2f;
    p = p * z + 1.33314422036e-1f;
    p = p * z - 3.33332819422e-1f;
    const auto small = a + a * z * p;
    const auto e = exp2f (2.88539008177792681f * (a < 9.0f ? a : 9.0f)); // e^2a
    const auto large = 1.0f - 2.0f / (e + 1.0f);
    return withSign (a < 0.625f ? small : large, x);
}

/** e^x in double for |x| ≤ 700; relative error below 1e-11. */
inline double exp (double x) noexcept
{
    constexpr double roundMagic = 6755399441055744.0; // 1.5 × 2^52
    const auto shifted = x * 1.4426950408889634074 + roundMagic;
    const auto k = shifted - roundMagic;
    const auto r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10; // |r| ≤ ln2 / 2
    auto p = 1.0 / 362880.0;                                                              // Taylor to degree 9
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const auto scale = bitsToDouble ((doubleToBits (shifted) + 1023u) << 52);
    return p * scale;
}

/** tanh x in double; absolute error below 1e-11. */
inline double tanh (double x) noexcept
{
    const auto a = x < -20.0 ? -20.0 : (x > 20.0 ? 20.0 : x); // tanh is 1 to double precision beyond
    return 1.0 - 2.0 / (exp (2.0 * a) + 1.0);
}
} // namespace quorvane::dsp::fast
