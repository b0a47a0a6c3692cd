#pragma once

// Waits on a condition, never on the clock: a passing run takes as long as the condition needs,
// and the bound only turns a condition that never comes into a failure instead of a hang.

#include "tools/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace quorvane::test
{
/** Generous: reached only when something is broken, never on a slow or loaded machine. */
inline constexpr int defaultWaitMs = 10000;

/** Checks `condition` until it holds or `timeoutMs` passes, calling `between` after each miss;
    returns its last value. */
template <typename Condition, typename Between>
bool pollUntil (Condition&& condition, int timeoutMs, Between&& between)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        between();
    }
    return true;
}

/** For state that other threads change; the message loop is not run. */
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = defaultWaitMs)
{
    return pollUntil (condition, timeoutMs, [] { std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
}

/** As waitUntil, delivering messages and timers in between, for state that the message loop
    changes; message thread only. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = defaultWaitMs)
{
    return pollUntil (condition, timeoutMs, [] { quorvane::hosting::runMessageLoopFor (1); });
}

/** Delivers every message posted before the call (asynchronous updates, calls and deletions),
    as the queue delivers in order; for checks that something pending has, or has not, happened.
    Timers and the window system's events are not messages: wait on what they change instead.
    Message thread only; false if the queue stalls past the bound. */
inline bool pumpPosted (int timeoutMs = defaultWaitMs)
{
    const auto delivered = std::make_shared<std::atomic<bool>> (false);
    if (! juce::MessageManager::callAsync ([delivered] { delivered->store (true); }))
        return false;
    return pumpUntil ([&] { return delivered->load(); }, timeoutMs);
}
} // namespace quorvane::test
