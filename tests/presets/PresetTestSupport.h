#pragma once

#include "TestSupport.h"

namespace quorvane::test
{
/** Points the presets root at a fresh temporary folder for one test and restores it afterwards. */
class TempPresetRoot
{
public:
    TempPresetRoot()
        : previous (presets::PresetManager::rootOverride()),
          root (juce::File::createTempFile ("quorvane-presets"))
    {
        root.createDirectory();
        presets::PresetManager::rootOverride() = root;
    }

    ~TempPresetRoot()
    {
        presets::PresetManager::rootOverride() = previous;
        root.deleteRecursively();
    }

    juce::File folder (const juce::String& product) const { return presets::PresetManager::folderFor (product); }

    /** Writes a preset file and returns it. */
    juce::File write (const juce::String& product, const juce::String& fileName, const juce::String& text) const
    {
        auto f = folder (product).getChildFile (fileName);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    const juce::File previous, root;
};

inline std::vector<float> normalisedValues (QuorvaneEffectsAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.presetManager.rangedParameters())
        v.push_back (parameter->getValue());
    return v;
}

/** Moves every parameter away from its default (bypass included). */
inline void moveEveryKnob (QuorvaneEffectsAudioProcessor& p)
{
    for (auto* parameter : p.presetManager.rangedParameters())
    {
        const auto target = parameter->getDefaultValue() < 0.5f ? 0.83f : 0.17f;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->convertFrom0to1 (target)));
    }
}
} // namespace quorvane::test
