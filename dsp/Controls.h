#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane
{

/** Free-running rates in Hz at the nine whole positions of the speed control. */
inline constexpr std::array<double, 9> tremoloSpeedsHz { 0.5, 1.0, 2.0, 3.0, 4.0, 6.0, 8.0, 10.0, 12.0 };

/** Speed position (0..8, clamped) to Hz; geometric between table entries. */
inline double speedPositionToHz (double position) noexcept
{
    const auto v = std::clamp (position, 0.0, 8.0);
    const auto i = std::min ((int) v, 7);
    const auto lo = tremoloSpeedsHz[(size_t) i];
    const auto hi = tremoloSpeedsHz[(size_t) i + 1];
    return lo * std::pow (hi / lo, v - (double) i);
}

struct NoteDivision
{
    const char* name;
    double beats; ///< length in quarter notes
};

/** Indexed like the choices of the note parameter; the order is part of saved states. */
inline constexpr std::array<NoteDivision, 9> noteDivisions { {
    { "1/16", 0.25 },
    { "1/8T", 1.0 / 3.0 },
    { "1/8", 0.5 },
    { "1/4T", 2.0 / 3.0 },
    { "1/8D", 0.75 },
    { "1/4", 1.0 },
    { "1/4D", 1.5 },
    { "1/2", 2.0 },
    { "1/1", 4.0 },
} };

namespace dsp
{
    /** What the host reports of its transport, gathered once per block. */
    struct Transport
    {
        double bpm = 120.0;
        double ppqPosition = 0.0;
        bool isPlaying = false;
    };

    /** Plain parameter values as the chain reads them once per host block. */
    struct Controls
    {
        float tremoloOn = 1.0f;
        float tremoloSpeed = 4.0f;
        float tremoloNote = 2.0f;
        float tremoloSync = 0.0f;
        float tremoloDepth = 60.0f;
        float tremoloShape = 0.0f;
        float tremoloStereo = 0.0f;
        float tremoloBalance = 0.0f;
        float tremoloDrive = 0.0f;
        float tremoloCrossover = 900.0f;
        float outputGain = 0.0f;
        float masterBypass = 0.0f;
    };
} // namespace dsp

} // namespace quorvane
