#pragma once

// All that the tools and tests take from the framework beyond its public interface, in this one
// file; include it after the framework's headers. The shared code is compiled without modal loops
// and without plug-in hosting, so the shipped binaries carry neither. The framework then has no
// public call that runs its message loop for a while (runDispatchLoopUntil exists only with modal
// loops; runDispatchLoop returns only after stopDispatchLoop, which ends all later posting), and
// its hosting sources compile only inside its own module unit, which expects its definitions. (The
// switches and system headers that unit starts with stay in tools/PluginHosting.cpp: when they
// fall short of what a new version needs, the hosting sources fail to compile.)
//
// These are copied from the framework's sources, and no compiler compares them with those. So
// the build stops at a new framework version until each item below has been checked against the
// source it names; then move the version on.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "a new framework version: check tools/FrameworkInternals.h against the sources it names");

namespace juce
{
// Declared in juce_events/messages/juce_MessageManager.cpp, defined per platform in
// juce_events/native/juce_linux_Messaging.cpp and juce_win32_Messaging.cpp: dispatches one
// message from the platform's queue (false when none was waiting and the argument says return);
// the framework's own dispatch loops are built on it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

#if JUCE_PLUGINHOST_VST3 || JUCE_PLUGINHOST_LV2
// Defined in juce_audio_processors/juce_audio_processors.cpp, before it includes the hosting
// sources, which call it; the same body.
template <typename Callback>
void callOnMessageThread (Callback&& callback)
{
    if (MessageManager::getInstance()->existsAndIsLockedByCurrentThread())
    {
        callback();
        return;
    }

    WaitableEvent completionEvent;

    MessageManager::callAsync ([&callback, &completionEvent]
                               {
                                   callback();
                                   completionEvent.signal();
                               });

    completionEvent.wait();
}
#endif
} // namespace juce
