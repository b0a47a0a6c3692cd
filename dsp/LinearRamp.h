#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::dsp
{
/** A value that moves in equal steps to its target over a fixed number of samples.
    A new target restarts a full-length ramp from wherever the value stands. Audio thread. */
class LinearRamp
{
public:
    /** Ramp length = floor(seconds × sampleRate); ends any ramp in progress. */
    void reset (double sampleRate, double seconds) noexcept
    {
        length = (int) std::floor (seconds * sampleRate);
        current = target;
        countdown = 0;
    }

    void setTarget (float v) noexcept
    {
        if (approximatelyEqual (v, target))
            return;

        if (length <= 0)
        {
            current = target = v;
            countdown = 0;
            return;
        }

        target = v;
        countdown = length;
        step = (target - current) / (float) length;
    }

    void jumpTo (float v) noexcept
    {
        current = target = v;
        countdown = 0;
    }

    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        if (--countdown == 0)
            current = target;
        else
            current += step;

        return current;
    }

    float skip (int n) noexcept
    {
        if (n >= countdown)
        {
            current = target;
            countdown = 0;
            return current;
        }

        current += step * (float) n;
        countdown -= n;
        return current;
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isRamping() const noexcept { return countdown > 0; }
    int getLength() const noexcept { return length; }
    int getCountdown() const noexcept { return countdown; }

    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int length = 0;
    int countdown = 0;
};
} // namespace quorvane::dsp
