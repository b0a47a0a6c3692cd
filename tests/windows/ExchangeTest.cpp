// A user preset and a host state written by one platform's build and read by the other's, with
// every parameter away from its default. tests/windows/exchange.sh runs these in the native and
// the Windows build, with QUORVANE_EXCHANGE naming the folder they share; elsewhere they skip.

#include "presets/PresetTestSupport.h"

using namespace quorvane;

namespace
{
#if JUCE_WINDOWS
const juce::String thisBuild = "windows", otherBuild = "linux";
#else
const juce::String thisBuild = "linux", otherBuild = "windows";
#endif

juce::String presetName (const juce::String& build) { return "Saved on " + build; }

juce::File exchangeFolder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("QUORVANE_EXCHANGE", {});
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isPowerSwitch (const juce::String& id) { return id == "tremoloOn" || id == "masterBypass"; }
} // namespace

TEST (Exchange, WritesAPresetAndAHostState)
{
    const auto folder = exchangeFolder();
    if (! folder.isDirectory())
        GTEST_SKIP() << "run by tests/windows/exchange.sh";

    QuorvaneEffectsAudioProcessor processor;
    test::moveEveryKnob (processor);
    ASSERT_TRUE (processor.presetManager.save (presetName (thisBuild)).wasOk());
    const auto saved = processor.presetManager.getCurrent().file;
    ASSERT_TRUE (saved.copyFileTo (folder.getChildFile (saved.getFileName())));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    ASSERT_TRUE (folder.getChildFile (thisBuild + ".state").replaceWithData (state.getData(), state.getSize()));
}

TEST (Exchange, ReadsThePresetAndTheHostStateOfTheOtherBuild)
{
    const auto folder = exchangeFolder();
    if (! folder.isDirectory())
        GTEST_SKIP() << "run by tests/windows/exchange.sh";
    const auto name = presetName (otherBuild);
    const auto presetFile = folder.getChildFile (name + presets::PresetManager::fileExtension);
    juce::MemoryBlock state;
    ASSERT_TRUE (presetFile.existsAsFile());
    ASSERT_TRUE (folder.getChildFile (otherBuild + ".state").loadFileAsData (state));

    QuorvaneEffectsAudioProcessor expected;
    test::moveEveryKnob (expected);

    // The preset, put where this build keeps user presets, is listed and loads by its name.
    QuorvaneEffectsAudioProcessor fromPreset;
    auto& manager = fromPreset.presetManager;
    const auto copy = manager.getUserFolder().getChildFile (presetFile.getFileName());
    ASSERT_TRUE (manager.getUserFolder().createDirectory());
    ASSERT_TRUE (presetFile.copyFileTo (copy));
    const auto entries = manager.list();
    const auto entry = std::find_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.name == name; });
    ASSERT_NE (entry, entries.end());
    ASSERT_TRUE (manager.loadFile (entry->file));

    // The host state restores every value and finds the preset it names among this build's files.
    QuorvaneEffectsAudioProcessor fromState;
    fromState.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (fromState.presetManager.getCurrentName(), name);
    EXPECT_EQ (fromState.presetManager.getCurrent().file, copy);
    EXPECT_FALSE (fromState.presetManager.isModified());

    for (auto* parameter : manager.rangedParameters())
    {
        const auto& id = parameter->paramID;
        if (! isPowerSwitch (id)) // a preset never moves IN or POWER
        {
            EXPECT_EQ (test::plain (fromPreset, id.toRawUTF8()), test::plain (expected, id.toRawUTF8())) << id;
        }
        EXPECT_EQ (test::plain (fromState, id.toRawUTF8()), test::plain (expected, id.toRawUTF8())) << id;
    }
}
