// Arbitrary bytes as a preset file. Invariants: no crash; when loading fails, no parameter and
// no bookkeeping changed; nothing is ever written to the preset folders.

#include "FuzzProcessor.h"

namespace
{
// Loads each fuzz input as a preset file into a reused processor, with a Snapshot of the processor
// and a listing of the preset root taken just before the load. Afterwards the Snapshot must still
// match if the load was rejected, while the listing must match whether it succeeded or not.
struct Snapshot
{
    std::vector<float> values;
    juce::String name;
    int index;
    juce::File file;
    juce::StringArray locked;
    bool modified;

    // Values are compared exactly, without a tolerance, so even a rounding change after a rejected
    // load counts.
    bool operator== (const Snapshot& o) const
    {
        return values == o.values && name == o.name && index == o.index && file == o.file && locked == o.locked
            && modified == o.modified;
    }
};

Snapshot take (QuorvaneEffectsAudioProcessor& p)
{
    Snapshot s;
    for (auto* parameter : p.getParameters())
        s.values.push_back (parameter->getValue());
    const auto current = p.presetManager.getCurrent();
    s.name = current.name;
    s.index = current.index;
    s.file = current.file;
    s.locked = p.presetManager.getLockedIds();
    s.modified = p.presetManager.isModified();
    return s;
}

juce::String listing (const juce::File& root)
{
    juce::StringArray names;
    // The size beside the path reveals a file that grew or shrank in place.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFullPathName() + ":" + juce::String (entry.getFileSize()));
    // Directory iteration has no promised order, so sorting keeps two listings of the same files
    // equal.
    names.sort (false);
    return names.joinIntoString ("\n");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;

    // These statics initialise in order on the first accepted input, so the preset root is
    // redirected before the processor is built.
    static const auto root = []
    {
        const auto folder = juce::File::createTempFile ("quorvane-fuzz-presets");
        folder.createDirectory();
        quorvane::presets::PresetManager::rootOverride() = folder;
        return folder;
    }();
    static const auto input = juce::File::createTempFile (".quorvane-preset");
    // Allocated and never deleted, so no processor destructor runs during static destruction at
    // exit.
    static auto& kept = *new quorvane::fuzz::ReusedProcessor();
    quorvane::fuzz::writeInput (input, data, size);

    auto& processor = kept.reset();
    // Changed before the snapshot, so this edit is part of what a rejected load must keep.
    processor.parameters.getParameter ("tremoloDepth")->setValueNotifyingHost (0.3f);
    const auto before = take (processor);
    const auto filesBefore = listing (root);

    const auto ok = processor.presetManager.loadFile (input);

    if (! ok && ! (take (processor) == before))
        quorvane::fuzz::fail ("a rejected preset changed something");
    if (listing (root) != filesBefore)
        quorvane::fuzz::fail ("loading a preset wrote a file");
    return 0;
}
