#pragma once

#include "presets/FactoryPresets.h"

#include <functional>
#include <vector>

namespace quorvane::presets
{
/** Factory and user presets, their files, and which preset is current.

    The current-preset record, the locked identifiers and the snapshot are private and guarded by
    `lock`, which no operation holds across file access, callbacks or parameter calls (only the
    modification test reads parameters under it). Never called from the audio thread. */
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

    /** A copy of the current-preset record: empty name for none; index -1 for a file or none. */
    struct Current
    {
        juce::String name;
        int index = -1;
        juce::File file;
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

    /** Whether a listed entry is the current preset (modification aside). */
    bool isCurrent (const Entry& entry) const;
    /** Whether two paths name one preset file: compared exactly where the file system tells
        letter case apart (Linux), so "a" and "A" are two presets there, and ignoring case where it
        does not (Windows, macOS). Every "same preset" decision goes through it. */
    static bool isSameFile (const juce::File& a, const juce::File& b,
                            bool caseSensitive = juce::File::areFileNamesCaseSensitive());
    /** Deletes a user preset file of this product; when it was current, there is no current preset
        afterwards. Like the loads, it does not call `onChange`. */
    juce::Result remove (const Entry& entry);
    /** Where `save` would write a preset typed as `name`; empty when the name cleans to nothing. */
    juce::File fileFor (const juce::String& name) const;
    /** This product's preset folder, which may not exist yet. */
    juce::File getUserFolder() const { return folderFor (product); }

    Current getCurrent() const;
    juce::String getCurrentName() const;
    /** The current factory preset's index while it is unedited; -1 for a user preset, none, or an edit. */
    int unmodifiedFactoryIndex() const;

    juce::StringArray getLockedIds() const;
    /** Parameters that presets leave alone; no control sets them, a restored host state does. */
    void setLockedIds (const juce::StringArray& ids);

    /** Adds the preset bookkeeping ("preset", "presetModified", "locked") to a host-state element. */
    void writeState (juce::XmlElement& state) const;
    /** Restores the bookkeeping from a host-state element whose values have already been applied,
        so the snapshot holds the restored values; a state saved as modified stays modified. */
    void restoreState (const juce::XmlElement& state);

    const std::vector<FactoryPreset>& getFactory() const noexcept { return factory; }
    const juce::StringArray& getSiblingProducts() const noexcept { return siblingProducts; }

    std::function<void()> onChange;

private:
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

    bool isLocked (const juce::String& id) const;
    void applySameProduct (juce::XmlElement& state);
    void applySiblingProduct (juce::XmlElement& state);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace quorvane::presets
