// The framework's VST3 and LV2 hosting, compiled once for the tools and the host-level tests. The
// plug-in's shared code is built without hosting, so the shipped binaries carry none of it. This
// unit repeats the framework's own preamble for its hosting sources; the target defines
// JUCE_PLUGINHOST_VST3 and JUCE_PLUGINHOST_LV2.
#if ! (JUCE_PLUGINHOST_VST3 && JUCE_PLUGINHOST_LV2)
 #error "the hosting target defines JUCE_PLUGINHOST_VST3 and JUCE_PLUGINHOST_LV2"
#endif

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/utsname.h>
#undef KeyPress

namespace juce
{
// As the framework's module unit defines it for its hosting code.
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
} // namespace juce

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
