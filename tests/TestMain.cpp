// One test binary: JUCE is initialised once, and the user's folders point at a temporary home
// so no test ever touches real presets, settings or caches.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>

#if ! JUCE_WINDOWS
void internWindowManagerAtoms(); // tools/BareDisplay.cpp
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

   #if JUCE_WINDOWS
    // The folders come from the user profile, not from HOME: scripts/wine.sh, which runs the
    // Windows tests, gives every run a fresh profile.
   #else
    char pattern[] = "/tmp/quorvane-test-home-XXXXXX";
    const auto* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    setenv ("HOME", home, 1);
    for (const auto* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (var);

    // Before the framework opens the display: editor tests open real windows on the bare test display.
    internWindowManagerAtoms();
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }

   #if ! JUCE_WINDOWS
    juce::File (home).deleteRecursively();
   #endif
    return result;
}
