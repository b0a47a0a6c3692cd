/*
 * Lists, loads, steps through, saves and deletes presets, and remembers which one is current and
 * whether it has been edited since. Factory rows, files of this product and files of sibling
 * products each reach the parameters by their own path. Successful loads and saves end in
 * `loaded`, which records the identity and takes a snapshot of the parameter values; `isModified`
 * later compares live values with that snapshot. Values must therefore be applied before `loaded`
 * runs. Power switches and locked parameters are left out of both applying and comparing. The
 * bookkeeping travels with the host state through `writeState` and `restoreState`.
 */
#include "presets/PresetManager.h"

#include "state/ParameterIds.h"
#include "state/StateXml.h"

namespace quorvane::presets
{
namespace
{
    constexpr const char* bypassId = params::masterBypass;
    constexpr const char* inId = params::tremoloOn;
    constexpr const char* rootTag = "QuorvanePreset";

    /** IN and POWER (the host's bypass and its mirror) switch the effect, not the sound: a preset
        never moves them, and moving them is no edit of the preset. */
    bool isPowerSwitch (const juce::String& id) { return id == bypassId || id == inId; }

    juce::File defaultRoot()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Application Support/Quorvane DSP/Presets");
    }

    void addFolder (std::vector<PresetManager::Entry>& entries, const juce::File& folder, const juce::String& section)
    {
        // A product that has no folder yet simply contributes no entries.
        if (! folder.isDirectory())
            return;

        auto files = folder.findChildFiles (juce::File::findFiles, false,
                                            juce::String ("*") + PresetManager::fileExtension,
                                            juce::File::FollowSymlinks::yes);
        // The search returns files in no dependable order, so they are sorted by path, ignoring
        // case. `step` walks this order, so it has to be the same from one call to the next.
        std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                          { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

        // Index -1 marks an entry as a file; the listed name is the file's name, not the "name"
        // attribute stored inside it.
        for (const auto& file : files)
            entries.push_back ({ file.getFileNameWithoutExtension(), -1, file, section });
    }

    juce::File presetFileIn (const juce::File& folder, const juce::String& cleanedName)
    {
        // Joined by hand: a name starting with "~" must not be taken for a home folder.
        return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + cleanedName
                           + PresetManager::fileExtension);
    }
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree, int currentStateVersion, Migration migration,
                              const juce::String& productName, const juce::StringArray& familyProducts,
                              std::vector<FactoryPreset> factoryTable)
    : parameters (tree),
      stateVersion (currentStateVersion),
      migrate (std::move (migration)),
      product (productName),
      siblingProducts (familyProducts),
      factory (std::move (factoryTable))
{
    // The family list may include this product itself. Removing it keeps `list` from showing the
    // user folder twice; counting down means a removal never shifts an element still to be
    // visited.
    for (auto i = siblingProducts.size(); --i >= 0;)
        if (siblingProducts[i] == product)
            siblingProducts.remove (i);
}

// The snapshot is matched to this list by position, so both have to come from the same walk in the
// processor's parameter order.
std::vector<juce::RangedAudioParameter*> PresetManager::rangedParameters() const
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.push_back (ranged);
    return result;
}

juce::File& PresetManager::rootOverride()
{
    // One value shared by all managers in the process and handed out as a writable reference.
    // `folderFor` reads it on each call, so a new root applies from the next lookup on.
    static juce::File root;
    return root;
}

juce::File PresetManager::folderFor (const juce::String& productName)
{
    const auto& overridden = rootOverride();
    const auto root = overridden.getFullPathName().equalsIgnoreCase (juce::String()) ? defaultRoot() : overridden;

    const juce::String prefix ("Quorvane ");
    // The folder name drops the family prefix: "Quorvane Echo" is kept under "Echo", while a name
    // without the prefix is used whole.
    const auto name = productName.contains (prefix) ? productName.fromFirstOccurrenceOf (prefix, false, false)
                                                    : productName;
    return root.getChildFile (name);
}

std::vector<PresetManager::Entry> PresetManager::list() const
{
    // The order is factory rows, then this product's files, then each sibling's. `step` moves
    // through it, and `restoreState` takes the first file with a matching name, so a user preset
    // wins over a sibling's of the same name.
    std::vector<Entry> entries;
    for (size_t i = 0; i < factory.size(); ++i)
        entries.push_back ({ factory[i].name, (int) i, juce::File(), "Factory" });

    addFolder (entries, folderFor (product), "User");
    for (const auto& sibling : siblingProducts)
        addFolder (entries, folderFor (sibling), sibling);

    return entries;
}

void PresetManager::loaded (const juce::String& name, int index, const juce::File& file)
{
    // Values are gathered before the lock is taken and moved in together with the identity, so
    // another thread never sees a new name beside an old snapshot. Switches and locked parameters
    // are stored too, which keeps the positions aligned; `isModified` skips them.
    std::vector<float> values;
    for (auto* parameter : rangedParameters())
        values.push_back (parameter->getValue());

    const juce::ScopedLock sl (lock);
    currentName = name;
    currentIndex = index;
    currentFile = file;
    snapshot = std::move (values);
}

bool PresetManager::isLocked (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);
    return lockedIds.contains (id);
}

bool PresetManager::isModified() const
{
    const auto ranged = rangedParameters();

    const juce::ScopedLock sl (lock);
    // Without a current preset there is nothing to differ from, whatever the snapshot holds.
    if (currentName.isEmpty())
        return false;
    // This also covers the emptied snapshot that `restoreState` leaves for a state saved as
    // modified, and it keeps the loop below within bounds.
    if (ranged.size() != snapshot.size())
        return true;

    for (size_t i = 0; i < ranged.size(); ++i)
    {
        const auto& id = ranged[i]->paramID;
        if (isPowerSwitch (id) || lockedIds.contains (id))
            continue;
        // Both sides are normalised to 0..1, and the tolerance absorbs rounding: 0.50005 against a
        // stored 0.5 is unedited, 0.5002 is an edit.
        if (std::abs (ranged[i]->getValue() - snapshot[i]) > 0.0001f)
            return true;
    }
    return false;
}

void PresetManager::loadFactory (int index)
{
    if (index < 0 || index >= (int) factory.size())
        return;

    // Everything a preset may move goes to its default first, so a parameter that the row doesn't
    // mention never keeps a value from the previous preset.
    for (auto* parameter : rangedParameters())
    {
        if (isPowerSwitch (parameter->paramID) || isLocked (parameter->paramID))
            continue;
        setWithGesture (*parameter, parameter->getDefaultValue());
    }

    const auto& row = factory[(size_t) index];
    for (const auto& [id, value] : row.values)
    {
        // Identifiers unknown to this processor are skipped. Row values are in the parameter's own
        // units and are normalised before being set.
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || isPowerSwitch (id) || isLocked (id))
            continue;
        setWithGesture (*parameter, parameter->convertTo0to1 (value));
    }

    // Runs last so that the snapshot holds the values just set. `onChange` is not called here;
    // `step` calls it itself once a load has succeeded.
    loaded (row.name, index, juce::File());
}

void PresetManager::step (int delta)
{
    const auto entries = list();
    const auto count = (int) entries.size();
    if (count == 0)
        return;

    // The second addition is needed because `%` keeps the sign in C++. With 5 entries, stepping
    // back from 0 gives -1 % 5 = -1, then -1 + 5 = 4, the last entry.
    const auto wrap = [count] (int i)
    { return ((i % count) + count) % count; };

    int position = -1;
    for (int i = 0; i < count; ++i)
        if (isCurrent (entries[(size_t) i]))
            position = i;

    // When no listed entry is current, forward starts at the first entry and backward at the last.
    auto s = position < 0 ? (delta < 1 ? count - 1 : 0) : wrap (position + delta);
    auto applied = false;
    // A file that can't be loaded is passed over in the same direction. The attempt limit ends the
    // search when nothing loads, and the current preset then stays as it was.
    for (int attempt = 0; attempt < count && ! applied; ++attempt)
    {
        const auto& entry = entries[(size_t) s];
        if (entry.index >= 0)
        {
            loadFactory (entry.index);
            applied = true;
        }
        else
        {
            applied = loadFile (entry.file);
        }
        s = wrap (s + delta);
    }

    if (applied && onChange != nullptr)
        onChange();
}

juce::String PresetManager::legalName (const juce::String& text)
{
    // Control characters are legal on some file systems but never belong in a preset name.
    juce::String printable;
    for (auto c : text.trim())
        if (c >= 0x20 && c != 0x7f)
            printable << juce::String::charToString (c);

    // Leading dots and spaces go, so ".. My Pad" becomes "My Pad" and no preset turns into a dot
    // file. The result may be empty, which callers have to check.
    auto name = juce::File::createLegalFileName (printable).trimCharactersAtStart (". ").trim();
    // The limit is counted in UTF-8 bytes, not characters, and leaves at most 180 before the
    // extension is added. A name of 100 three-byte characters is cut to 60. Whole characters are
    // dropped, and trimming again avoids a space at the cut.
    while (name.getNumBytesAsUTF8() >= 181)
        name = name.dropLastCharacters (1).trimEnd();
    return name;
}

juce::File PresetManager::currentUserFile() const
{
    juce::File file;
    {
        // The record is copied in this inner scope so that the lock is released before the disk is
        // touched below.
        const juce::ScopedLock sl (lock);
        if (currentIndex >= 0)
            return {};
        file = currentFile;
    }

    // A sibling product's preset can be current too, but it lies outside this product's folder and
    // so yields an empty file, as does one that has since been deleted.
    if (file.isAChildOf (getUserFolder()) && file.existsAsFile())
        return file;
    return {};
}

juce::Result PresetManager::save (const juce::String& name)
{
    // The cleaned name serves as file name, stored "name" attribute and current name alike, so the
    // three agree after a save.
    const auto cleaned = legalName (name);
    if (cleaned.isEmpty())
        return juce::Result::fail ("Please give the preset a name.");

    const auto folder = getUserFolder();
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return juce::Result::fail ("Couldn't create " + folder.getFullPathName());

    juce::XmlElement document (rootTag);
    document.setAttribute ("product", product);
    document.setAttribute ("name", cleaned);
    auto state = quorvane::state::toXml (parameters, stateVersion);
    // The host's bypass is left out of the file, while the IN switch stays in it.
    if (auto* bypass = state->getChildByAttribute ("id", bypassId))
        state->removeChildElement (bypass, true);
    // `release` hands the element over to `document`, which deletes it.
    document.addChildElement (state.release());

    // A folder of the preset's name is never replaced (some systems would move it aside).
    const auto target = presetFileIn (folder, cleaned);
    // The parent check rejects a name that would resolve to somewhere outside the folder. An
    // existing preset file of the same name is overwritten without a question, so asking is up to
    // the caller.
    if (target.getParentDirectory() != folder || target.isDirectory() || ! document.writeTo (target))
        return juce::Result::fail ("Couldn't save " + target.getFullPathName() + ". The folder may be read-only.");

    // Reached only after a successful write, so a failed save leaves the current preset and its
    // edits as they were. The new snapshot makes the saved preset unmodified.
    loaded (cleaned, -1, target);
    if (onChange != nullptr)
        onChange();
    return juce::Result::ok();
}

bool PresetManager::loadFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // Every check that can fail comes before a parameter is touched, so a false result means the
    // sound and the current preset are unchanged. `step` relies on this when it passes over files.
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return false;
    const auto document = state::parseUtf8Xml (bytes.getData(), bytes.getSize());
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (rootTag))
        return false;

    const auto stateType = parameters.state.getType().toString();
    const juce::XmlElement* found = nullptr;
    for (auto* child : document->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (stateType))
        {
            found = child;
            break;
        }
    }
    if (found == nullptr)
        return false;

    // A working copy, because both apply functions may alter the element they are given.
    juce::XmlElement state (*found);
    const auto fileProduct = document->getStringAttribute ("product");

    // The product named in the file decides the path, not the folder it lies in. A file from
    // outside the family is refused.
    if (fileProduct == product)
        applySameProduct (state);
    else if (siblingProducts.contains (fileProduct))
        applySiblingProduct (state);
    else
        return false;

    // An empty name would read as "no preset"; the file name serves then too.
    const auto storedName = document->getStringAttribute ("name");
    loaded (storedName.isNotEmpty() ? storedName : file.getFileNameWithoutExtension(), -1, file);
    return true;
}

void PresetManager::applySameProduct (juce::XmlElement& state)
{
    // Writes the parameter's present value into the state about to be loaded, adding a child when
    // the file has none, so that loading the whole state puts back what is already there. The
    // value is stored in real units, not normalised.
    const auto keepCurrent = [this, &state] (const juce::String& id)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            return;
        auto* child = state.getChildByAttribute ("id", id);
        if (child == nullptr)
        {
            child = state.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
        }
        child->setAttribute ("value", (double) parameter->convertFrom0to1 (parameter->getValue()));
    };

    // Files still carry IN (older files and sibling products rely on it) but it is not applied;
    // a file without the switches must not reset them to their defaults either.
    keepCurrent (bypassId);
    keepCurrent (inId);

    // Copied out so that the lock is not held while `keepCurrent` calls into the parameters.
    juce::StringArray locked;
    {
        const juce::ScopedLock sl (lock);
        locked = lockedIds;
    }
    for (const auto& id : locked)
        keepCurrent (id);

    quorvane::state::loadXml (parameters, stateVersion, migrate, state);

    // Each ranged parameter announces its value to its listeners, whether or not the load changed
    // it.
    for (auto* parameter : rangedParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void PresetManager::applySiblingProduct (juce::XmlElement& state)
{
    // Clean-up and migration alter `state` in place and have to come before the loop, which reads
    // identifiers and values in their current form.
    quorvane::state::tameOutsideNumbers (state);
    quorvane::state::migrateToCurrent (state, stateVersion, migrate);

    for (auto* child : state.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        // A missing value becomes NaN, which the finite test below rejects; otherwise it would
        // read as 0 and be applied.
        const auto value = child->hasAttribute ("value") ? child->getStringAttribute ("value").getDoubleValue()
                                                         : std::numeric_limits<double>::quiet_NaN();

        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || isPowerSwitch (id) || isLocked (id) || ! std::isfinite (value))
            continue;

        const auto& range = parameter->getNormalisableRange();
        // Siblings may give the same identifier another range, so a value that doesn't fit is
        // skipped rather than forced to an end. The margin allows for rounding: for a range of 0
        // to 1, 1.0005 is accepted and 1.01 is not. Parameters that the file doesn't supply keep
        // their present values, unlike in `loadFactory`.
        if (range.start - 0.001 <= value && value <= range.end + 0.001)
            setWithGesture (*parameter, parameter->convertTo0to1 ((float) value));
    }
}

bool PresetManager::isCurrent (const Entry& entry) const
{
    const juce::ScopedLock sl (lock);
    if (currentName.isEmpty())
        return false;
    if (entry.index >= 0)
        return entry.index == currentIndex;
    // The index test keeps a file entry from matching while a factory preset is current.
    return currentIndex < 0 && isSameFile (entry.file, currentFile);
}

bool PresetManager::isSameFile (const juce::File& a, const juce::File& b, bool caseSensitive)
{
    const auto& pathA = a.getFullPathName();
    const auto& pathB = b.getFullPathName();
    return caseSensitive ? pathA == pathB : pathA.equalsIgnoreCase (pathB);
}

juce::Result PresetManager::remove (const Entry& entry)
{
    // Tested from left to right, so the deletion is attempted only for a file entry inside this
    // product's own folder; factory rows and sibling files are refused.
    if (entry.index >= 0 || ! entry.file.isAChildOf (getUserFolder()) || ! entry.file.deleteFile())
        return juce::Result::fail ("Couldn't delete " + entry.file.getFullPathName() + ". The folder may be read-only.");

    const juce::ScopedLock sl (lock);
    // `isCurrent` takes the same lock again, which works because `juce::CriticalSection` is
    // re-entrant. It compares paths only, so the file being gone doesn't matter. Parameter values
    // stay as they are.
    if (isCurrent (entry))
    {
        currentName = {};
        currentIndex = -1;
        currentFile = juce::File();
    }
    return juce::Result::ok();
}

juce::File PresetManager::fileFor (const juce::String& name) const
{
    const auto cleaned = legalName (name);
    const auto folder = getUserFolder();
    const auto file = presetFileIn (folder, cleaned);
    // Applies the same cleaning and parent check as `save`, so a caller can look for an existing
    // file before saving over it.
    return cleaned.isNotEmpty() && file.getParentDirectory() == folder ? file : juce::File();
}

PresetManager::Current PresetManager::getCurrent() const
{
    // One hold for all three fields, so the copy never mixes two presets.
    const juce::ScopedLock sl (lock);
    return { currentName, currentIndex, currentFile };
}

juce::String PresetManager::getCurrentName() const
{
    const juce::ScopedLock sl (lock);
    return currentName;
}

int PresetManager::unmodifiedFactoryIndex() const
{
    // One hold across both reads, so a load on another thread cannot pair one preset's index
    // with another's modification state.
    const juce::ScopedLock sl (lock);
    return currentIndex < 0 || isModified() ? -1 : currentIndex;
}

juce::StringArray PresetManager::getLockedIds() const
{
    const juce::ScopedLock sl (lock);
    return lockedIds;
}

void PresetManager::setLockedIds (const juce::StringArray& ids)
{
    const juce::ScopedLock sl (lock);
    lockedIds = ids;
}

void PresetManager::writeState (juce::XmlElement& state) const
{
    state.setAttribute ("preset", getCurrentName());
    state.setAttribute ("presetModified", isModified() ? 1 : 0);
    state.setAttribute ("locked", getLockedIds().joinIntoString (","));
}

void PresetManager::restoreState (const juce::XmlElement& state)
{
    {
        const juce::ScopedLock sl (lock);
        lockedIds.clear();
    }
    juce::StringArray pieces;
    // Reads back the comma-joined list from `writeState`; a state without the attribute leaves
    // nothing locked.
    pieces.addTokens (state.getStringAttribute ("locked"), ",", "");
    for (const auto& id : pieces)
    {
        const juce::ScopedLock sl (lock);
        lockedIds.addIfNotAlreadyThere (id);
    }

    const auto name = state.getStringAttribute ("preset");
    const auto modified = state.getBoolAttribute ("presetModified", false);

    if (name.isEmpty())
    {
        loaded ({}, -1, {});
    }
    else
    {
        // Current names are searched through the whole table before any legacy name, so a row's
        // present name wins over another row's old one. A legacy match is recorded under the
        // present name.
        auto found = std::find_if (factory.begin(), factory.end(), [&] (const auto& row)
                                   { return row.name == name; });
        if (found == factory.end())
            found = std::find_if (factory.begin(), factory.end(), [&] (const auto& row)
                                  { return row.legacyName.isNotEmpty() && row.legacyName == name; });

        if (found != factory.end())
        {
            loaded (found->name, (int) std::distance (factory.begin(), found), {});
        }
        else
        {
            juce::File file;
            for (const auto& entry : list())
            {
                if (entry.index < 0 && entry.name == name)
                {
                    file = entry.file;
                    break;
                }
            }
            // With no matching file the name is still kept, with an empty file, so the preset is
            // shown although no listed entry counts as current.
            loaded (name, -1, file);
        }
    }

    // An empty snapshot keeps the preset marked as modified until the next load.
    if (modified)
    {
        const juce::ScopedLock sl (lock);
        // Has to follow `loaded`, which would otherwise fill the snapshot again.
        snapshot.clear();
    }
}
} // namespace quorvane::presets
