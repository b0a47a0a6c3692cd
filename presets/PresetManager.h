#pragma once

#include "presets/FactoryPresets.h"

#include <functional>
#include <vector>

namespace quorvane::presets
{
/** Factory and user presets, their files, and which preset is current.

    `lock` guards the current-preset record, `lockedIds` and `snapshot`; it is never held across
    file access, callbacks or parameter calls (only `isModified` reads parameters under it). */
class PresetManager
{
public:
    using Migration = std::function<void (juce::XmlElement&, int fromVersion)>;

    struct Entry
    {
        juce::String name;
        int index = -1;
        juce::File file;
        juce::String section;
    };

    static constexpr const char* fileExtension = ".quorvane-preset";

    PresetManager (juce::AudioProcessorValueTreeState& tree, int currentStateVersion, Migration migration,
                   const juce::String& productName, const juce::StringArray& familyProducts,
                   std::vector<FactoryPreset> factoryTable);

    std::vector<Entry> list() const;
    void loaded (const juce::String& name, int index, const juce::File& file);
    std::vector<juce::RangedAudioParameter*> rangedParameters() const;
    static juce::File folderFor (const juce::String& productName);
    static juce::File& rootOverride();
    bool isModified() const;
    void loadFactory (int index);
    void step (int delta);
    static juce::String legalName (const juce::String& text);
    juce::File currentUserFile() const;
    juce::Result save (const juce::String& name);
    bool loadFile (const juce::File& file);

    std::function<void()> onChange;
    juce::AudioProcessorValueTreeState& parameters;
    const int stateVersion;
    const Migration migrate;
    const juce::String product;
    juce::StringArray siblingProducts;
    const std::vector<FactoryPreset> factory;

    juce::CriticalSection lock;
    juce::String currentName;
    int currentIndex = -1;
    juce::File currentFile;
    juce::StringArray lockedIds;
    std::vector<float> snapshot;

private:
    bool isLocked (const juce::String& id) const;
    void applySameProduct (juce::XmlElement& state);
    void applySiblingProduct (juce::XmlElement& state, int fromVersion);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace quorvane::presets
