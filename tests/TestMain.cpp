// One test binary: JUCE is initialised once, and the user's folders point at a temporary home
// so no test ever touches real presets, settings or caches.

#include "tools/TemporaryHome.h"
#include "tools/BrokenPipes.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
void internWindowManagerAtoms(); // tools/BareDisplay.cpp
#endif

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    testing::InitGoogleTest (&argc, argv);

    const quorvane::tools::TemporaryHome home;
    if (! home.isValid())
        return 1;

   #if ! JUCE_WINDOWS
    // Before the framework opens the display: editor tests open real windows on the bare test display.
    internWindowManagerAtoms();
   #endif

    // The framework shuts down (and writes its settings) before the home folder goes.
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
