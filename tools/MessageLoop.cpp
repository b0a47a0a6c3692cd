/*
 * Pumps the system message queue by hand until a deadline passes or a stop message has been sent,
 * sleeping briefly when idle.
 */
#include "tools/MessageLoop.h"

#include "tools/FrameworkInternals.h"

namespace quorvane::hosting
{
bool runMessageLoopFor (int milliseconds)
{
    auto* messageManager = juce::MessageManager::getInstance();
    jassert (messageManager->isThisTheMessageThread());

    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (! messageManager->hasStopMessageBeenSent())
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

        // Tested after the dispatch, so even 0 ms gives one pass.
        if (juce::Time::currentTimeMillis() >= end)
            break;
    }
    return ! messageManager->hasStopMessageBeenSent();
}
} // namespace quorvane::hosting
