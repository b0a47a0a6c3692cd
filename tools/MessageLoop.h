#pragma once

#include <JuceHeader.h>

namespace quorvane::hosting
{
/** Dispatches messages and timers on the message thread for a while, as a host's event loop does;
    false once the loop has been told to stop. The plug-in's code is built without the framework's
    modal loops, so tools and tests run the loop with this. */
bool runMessageLoopFor (int milliseconds);
} // namespace quorvane::hosting
