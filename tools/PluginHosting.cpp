// The framework's VST3 and LV2 hosting, compiled once for the tools and the host-level tests. The
// plug-in's shared code is built without hosting, so the shipped binaries carry none of it. This
// unit stands in for the framework's module unit: the switches and system headers its hosting
// sources need come first, then what it defines for them (tools/FrameworkInternals.h); the target
// defines JUCE_PLUGINHOST_VST3 and JUCE_PLUGINHOST_LV2.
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

#include "tools/FrameworkInternals.h"

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3PluginFormat.cpp>
#include <juce_audio_processors/format_types/juce_LV2PluginFormat.cpp>
