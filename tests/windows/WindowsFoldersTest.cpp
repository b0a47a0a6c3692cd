// Where the Windows build keeps the user's files: under the roaming application-data folder, as
// Windows itself names it (not as the framework looks it up), joined exactly as on every platform.

#include "TestSupport.h"
#include "editor/PluginEditor.h"
#include "update/UpdateCheck.h"

#if JUCE_WINDOWS
TEST (WindowsFolders, PresetsSettingsAndUpdateCacheLiveInTheApplicationDataFolder)
{
    const juce::File appData (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}));
    ASSERT_TRUE (appData.isDirectory()) << appData.getFullPathName();

    EXPECT_EQ (quorvane::presets::PresetManager::folderFor (QUORVANE_PRODUCT_NAME).getFullPathName(),
               appData.getChildFile ("Application Support\\Quorvane DSP\\Presets\\Harmonic Tremolo").getFullPathName());
    EXPECT_EQ (quorvane::update::UpdateCheck::defaultCacheFile().getFullPathName(),
               appData.getChildFile ("Application Support\\Quorvane Audio\\update-check.txt").getFullPathName());
    // The framework's own place for a settings file named "Settings" in the folder "Quorvane DSP".
    EXPECT_EQ (quorvane::window::settings().getFile().getFullPathName(),
               appData.getChildFile ("Quorvane DSP\\Settings.xml").getFullPathName());
}
#endif
