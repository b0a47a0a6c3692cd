#pragma once

#include <JuceHeader.h>

// The few JUCE 8 facilities we use, for builds against JUCE 7.
namespace quorvane::compat
{
#if JUCE_MAJOR_VERSION >= 8
using TimedCallback = juce::TimedCallback;
#else
/** A timer that calls a function on the message thread. */
class TimedCallback : private juce::Timer
{
public:
    TimedCallback() = default;
    explicit TimedCallback (std::function<void()> callbackToUse) : callback (std::move (callbackToUse)) {}
    ~TimedCallback() noexcept override { stopTimer(); }

    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;
    using juce::Timer::startTimer;
    using juce::Timer::startTimerHz;
    using juce::Timer::stopTimer;

    std::function<void()> callback;

private:
    void timerCallback() override
    {
        if (callback)
            callback();
    }
};
#endif

/** A font in the given typeface (the default one when null) at a point height, with extra kerning. */
inline juce::Font fontWithKerning (const juce::Typeface::Ptr& typeface, float pointHeight, float kerningFactor)
{
    const auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    return font.withPointHeight (pointHeight).withExtraKerningFactor (kerningFactor);
}
} // namespace quorvane::compat
