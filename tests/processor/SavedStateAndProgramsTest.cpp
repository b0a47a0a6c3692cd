/*
 * Follows the preset bookkeeping through saved state and through the host's program calls. The
 * helpers pass state through the same binary block a host stores, so a test can take a fresh
 * state, change its attributes and restore it to see what name, index, modified mark and locks
 * result. The program tests check when a request loads a preset and when it is ignored, which
 * depends on the program now reported and on whether a restore came just before. After a restore,
 * the first request for the factory preset it named is held back to keep the edits; audio, time on
 * the message loop or another restore can end that hold.
 */
#include "presets/PresetTestSupport.h"

using namespace quorvane;
using test::plain;
using test::setPlain;

namespace
{
// Goes through the binary block rather than the parameter tree, so the attributes added on saving
// are included. The result is null if the block cannot be read back.
std::unique_ptr<juce::XmlElement> savedXml (QuorvaneEffectsAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void restore (QuorvaneEffectsAudioProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A fresh processor's state with the bookkeeping attributes replaced. */
std::unique_ptr<juce::XmlElement> stateWith (std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    QuorvaneEffectsAudioProcessor source;
    auto xml = savedXml (source);
    for (const auto& [name, value] : attributes)
    {
        // A null value takes the attribute away altogether, which is a different case from one
        // that is there but empty.
        if (value == nullptr)
            xml->removeAttribute (name);
        else
            xml->setAttribute (name, value);
    }
    return xml;
}

struct ProgramChanges : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        programChanges += d.programChanged ? 1 : 0;
        // One notification adds at most 1 here, however many of these flags it carries, and may
        // count as a program change too.
        others += (d.latencyChanged || d.parameterInfoChanged || d.nonParameterStateChanged) ? 1 : 0;
    }
    int programChanges = 0, others = 0;
};
} // namespace

TEST (SavedState, FreshRoundTripIsDefaultUnmodifiedAndUnlocked)
{
    QuorvaneEffectsAudioProcessor a;
    const auto xml = savedXml (a);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // Checked by position as well as by value: the four bookkeeping attributes come first, in this
    // order.
    EXPECT_EQ (xml->getAttributeName (0), "stateVersion");
    EXPECT_EQ (xml->getAttributeName (1), "preset");
    EXPECT_EQ (xml->getAttributeName (2), "presetModified");
    EXPECT_EQ (xml->getAttributeName (3), "locked");
    EXPECT_EQ (xml->getStringAttribute ("stateVersion"), "13");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Default");
    EXPECT_EQ (xml->getStringAttribute ("presetModified"), "0");
    EXPECT_EQ (xml->getStringAttribute ("locked"), "");

    QuorvaneEffectsAudioProcessor b;
    // The target is first moved to another preset and given a lock, so the restore has something
    // to undo in both.
    b.presetManager.loadFactory (7);
    b.presetManager.setLockedIds (juce::StringArray ("tremoloDrive"));
    restore (b, *xml);
    EXPECT_EQ (test::normalisedValues (b), test::normalisedValues (a));
    EXPECT_EQ (b.presetManager.getCurrentName(), "Default");
    EXPECT_EQ (b.presetManager.getCurrent().index, 0);
    EXPECT_FALSE (b.presetManager.isModified());
    EXPECT_TRUE (b.presetManager.getLockedIds().isEmpty());
}

TEST (SavedState, ModifiedMarkAndPresetName)
{
    struct Case
    {
        const char* preset;
        const char* modified;
        bool expectModified;
        int expectIndex;
    };
    // Case and leading space do not matter in the mark, but case does in the name: "fast shimmer"
    // is kept as a name yet matches no factory preset, so its index is -1. With an empty name the
    // mark is ignored, even when it is "1".
    const Case cases[] = {
        { "Fast Shimmer", "yes", true, 3 },   { "Fast Shimmer", "1", true, 3 },  { "Fast Shimmer", " True", true, 3 },
        { "Fast Shimmer", "0", false, 3 },    { "Fast Shimmer", "no", false, 3 }, { "Fast Shimmer", nullptr, false, 3 },
        { "fast shimmer", "0", false, -1 },   { "Nowhere", "0", false, -1 },      { "Nowhere", "Y", true, -1 },
        { "", "1", false, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " / " + (c.modified != nullptr ? c.modified : "(none)"));
        QuorvaneEffectsAudioProcessor processor;
        // The state holds default values, with depth 60 where Fast Shimmer has 40, yet a mark of
        // "0" still reads as unmodified. The stored mark decides, not a comparison of the values
        // with the preset.
        restore (processor, *stateWith ({ { "preset", c.preset }, { "presetModified", c.modified } }));
        EXPECT_EQ (processor.presetManager.getCurrentName(), c.preset);
        EXPECT_EQ (processor.presetManager.getCurrent().index, c.expectIndex);
        EXPECT_EQ (processor.presetManager.getCurrent().file, juce::File());
        EXPECT_EQ (processor.presetManager.isModified(), c.expectModified);
        // Whatever spelling was read, the mark is saved again as "1" or "0".
        EXPECT_EQ (savedXml (processor)->getStringAttribute ("presetModified"), c.expectModified ? "1" : "0");
    }
}

TEST (SavedState, UserPresetNameFindsTheFirstListedFile)
{
    test::TempPresetRoot root;
    const auto text = juce::String ("<QuorvanePreset product=\"Quorvane Reverb\"><Parameters/></QuorvanePreset>");
    const auto reverb = root.write ("Quorvane Reverb", "Shared.quorvane-preset", text);
    // Written after the other file but expected before it, so the order of creation does not
    // decide. The text is the same in both, which leaves the folder as the only difference.
    const auto effects = root.write ("Quorvane Effects", "Shared.quorvane-preset", text);

    QuorvaneEffectsAudioProcessor processor;
    restore (processor, *stateWith ({ { "preset", "Shared" } }));
    EXPECT_EQ (processor.presetManager.getCurrent().file, effects) << "siblings list in family order";
    EXPECT_EQ (processor.presetManager.getCurrent().index, -1);

    const auto own = root.write ("Quorvane Harmonic Tremolo", "Shared.quorvane-preset", text);
    // The same state restored again now finds another file, so the name is looked up on each
    // restore and not remembered.
    restore (processor, *stateWith ({ { "preset", "Shared" } }));
    EXPECT_EQ (processor.presetManager.getCurrent().file, own) << "this product's folder comes first";
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    juce::ignoreUnused (reverb);
}

TEST (SavedState, LockedAttribute)
{
    struct Case
    {
        const char* locked;
        juce::StringArray expected;
    };
    // The list is split at every comma: an empty item between two commas stays, a repeated ID is
    // dropped, and quotes do not hold an item together, so "a,b" in quotes becomes two items.
    const Case cases[] = {
        { "tremoloDepth,tremoloShape", { "tremoloDepth", "tremoloShape" } },
        { "tremoloDepth,,tremoloShape", { "tremoloDepth", "", "tremoloShape" } },
        { "tremoloDepth,tremoloDepth", { "tremoloDepth" } },
        { "\"a,b\"", { "\"a", "b\"" } },
        { "", {} },
        { nullptr, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.locked != nullptr ? c.locked : "(none)");
        QuorvaneEffectsAudioProcessor processor;
        // An earlier lock has to give way in every row, including those where the attribute is
        // empty or missing.
        processor.presetManager.setLockedIds (juce::StringArray ("outputGain"));
        restore (processor, *stateWith ({ { "locked", c.locked } }));
        EXPECT_EQ (processor.presetManager.getLockedIds(), c.expected);
        EXPECT_EQ (savedXml (processor)->getStringAttribute ("locked"), c.expected.joinIntoString (","));
    }

    // A locked parameter keeps its value through factory presets.
    QuorvaneEffectsAudioProcessor processor;
    restore (processor, *stateWith ({ { "locked", "tremoloDepth" } }));
    // Set after the restore, which writes depth itself. The preset then leaves 11 alone, while the
    // speed of 1 shows that the rest of it was applied.
    setPlain (processor, "tremoloDepth", 11.0f);
    processor.setCurrentProgram (5);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 11.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloSpeed"), 1.0f);
}

TEST (SavedState, StateWithoutVersionIsMigratedAndSavedAsCurrent)
{
    auto xml = stateWith ({ { "stateVersion", nullptr } });
    // Without a version, a stored note of 3 comes back as 4; a state marked as current keeps its
    // number.
    xml->getChildByAttribute ("id", "tremoloNote")->setAttribute ("value", 3);

    QuorvaneEffectsAudioProcessor processor;
    restore (processor, *xml);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloNote"), 4.0f);
    EXPECT_EQ (savedXml (processor)->getStringAttribute ("stateVersion"), "13");
}

TEST (SavedState, HostVisibleValuesEqualTheRestoredOnes)
{
    // A host (pluginval does) may leave a parameter between legal values; the stored value it
    // rounds to must still come back as the value the host reads, and the host must hear of it.
    QuorvaneEffectsAudioProcessor processor;
    juce::MemoryBlock stored;
    processor.getStateInformation (stored); // sync 0, depth 60

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { told[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, float> told;
    } host;
    processor.addListener (&host);

    auto& sync = test::param (processor, "tremoloSync");
    auto& depth = test::param (processor, "tremoloDepth");
    // 0.41 rounds down to the stored 0, so the plain value already matches while the host still
    // reads 0.41. A restore that compared plain values alone would skip this parameter. Depth at
    // 0.1 is an ordinary change.
    sync.setValueNotifyingHost (0.41f);
    depth.setValueNotifyingHost (0.1f);
    // Forgets the two moves just made, so that the map holds only what the restore reports.
    host.told.clear();

    processor.setStateInformation (stored.getData(), (int) stored.getSize());
    processor.removeListener (&host);

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        SCOPED_TRACE (ranged->paramID);
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->convertTo0to1 (plain (processor, ranged->paramID.toRawUTF8())));
    }
    // Exactly two entries are expected: the host hears of the parameters that moved and of no
    // others. Depth 60 is 0.6 in normalised form.
    EXPECT_EQ (host.told, (std::map<int, float> { { sync.getParameterIndex(), 0.0f }, { depth.getParameterIndex(), 0.6f } }));
}

TEST (SavedState, DamagedBlocksKeepParametersAndPresetBookkeeping)
{
    QuorvaneEffectsAudioProcessor reference;
    juce::MemoryBlock good;
    reference.getStateInformation (good);

    std::vector<std::pair<std::string, juce::MemoryBlock>> damaged;
    damaged.emplace_back ("empty", juce::MemoryBlock());
    damaged.emplace_back ("header only", juce::MemoryBlock (good.getData(), 8));
    // Losing the last 40 bytes cuts into the end of the XML, while the header before it stays
    // valid.
    damaged.emplace_back ("truncated", juce::MemoryBlock (good.getData(), good.getSize() - 40));
    {
        juce::MemoryBlock b (good);
        static_cast<char*> (b.getData())[1] = 'x';
        damaged.emplace_back ("wrong magic", b);
    }
    {
        juce::MemoryBlock b (good);
        std::fill_n (static_cast<char*> (b.getData()) + 4, 4, 0);
        damaged.emplace_back ("zero length", b);
    }

    for (const auto& [name, block] : damaged)
    {
        SCOPED_TRACE (name);
        QuorvaneEffectsAudioProcessor processor;
        processor.presetManager.loadFactory (8);
        processor.presetManager.setLockedIds (juce::StringArray ("outputGain"));
        // Editing after the load sets the modified mark, so the preset name, the mark, the lock
        // and the value all differ from a fresh processor and a partial reset would show.
        setPlain (processor, "tremoloDrive", 25.0f);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (plain (processor, "tremoloDrive"), 25.0f);
        EXPECT_EQ (processor.presetManager.getCurrentName(), "Triplet Throb");
        EXPECT_TRUE (processor.presetManager.isModified());
        EXPECT_EQ (processor.presetManager.getLockedIds(), juce::StringArray ("outputGain"));
    }

    // A foreign root keeps the parameters, but the bookkeeping is read from its attributes.
    QuorvaneEffectsAudioProcessor processor;
    processor.presetManager.loadFactory (8);
    processor.presetManager.setLockedIds (juce::StringArray ("outputGain"));
    setPlain (processor, "tremoloDrive", 25.0f);
    juce::XmlElement foreign ("Settings");
    // Only the preset name is given. The missing lock list therefore reads as empty and clears the
    // lock on outputGain, although no parameter is touched.
    foreign.setAttribute ("preset", "Slow Pulse");
    restore (processor, foreign);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDrive"), 25.0f);
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Slow Pulse");
    EXPECT_EQ (processor.presetManager.getCurrent().index, 2);
    EXPECT_TRUE (processor.presetManager.getLockedIds().isEmpty());
}

TEST (Programs, FactoryPresetsAreTheHostsPrograms)
{
    QuorvaneEffectsAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 11);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (10), "Square Chop");
    EXPECT_EQ (processor.getProgramName (11), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Default");
    EXPECT_FALSE (processor.presetManager.isModified());

    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Fast Shimmer");
    EXPECT_FLOAT_EQ (plain (processor, "tremoloSpeed"), 7.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 40.0f);

    // Asking for the program already shown reloads nothing, as the processor tells the LV2 client:
    // a tiny unreported drift survives.
    EXPECT_TRUE (processor.choosingTheShownProgramLoadsNothing());
    // The drift is too small to count as an edit, so program 3 is still the one reported. A reload
    // would bring back 7.0, and the tolerance of 0.00001 is fine enough to tell that from 7.0003.
    setPlain (processor, "tremoloSpeed", 7.0003f);
    ASSERT_EQ (processor.getCurrentProgram(), 3);
    processor.setCurrentProgram (3);
    EXPECT_NEAR (plain (processor, "tremoloSpeed"), 7.0003f, 1e-5);

    // Edited: reported as 0, and a request for 0 therefore loads nothing.
    setPlain (processor, "tremoloDepth", 41.0f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 41.0f);
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Fast Shimmer");

    // A number outside the 11 programs is ignored, and so is a new name for a factory preset.
    processor.setCurrentProgram (42);
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Fast Shimmer");
    processor.changeProgramName (3, "Renamed");
    EXPECT_EQ (processor.getProgramName (3), "Fast Shimmer");
}

TEST (Programs, UserPresetsReportProgramZeroAndChangesTellTheHost)
{
    test::TempPresetRoot root;
    QuorvaneEffectsAudioProcessor processor;
    ProgramChanges listener;
    processor.addListener (&listener);

    processor.presetManager.step (1);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (listener.programChanges, 1);

    // Saving makes the new user preset the current one. It has no program number, so 0 is reported
    // and the host is told a second time.
    ASSERT_TRUE (processor.presetManager.save ("Mine").wasOk());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (listener.programChanges, 2);

    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Mine") << "program 0 is what is reported already";
    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Slow Pulse");
    EXPECT_EQ (listener.programChanges, 2) << "host program changes are not echoed back";
    EXPECT_EQ (listener.others, 0);
    // The listener is declared after the processor and so is destroyed first; it must be taken off
    // before that.
    processor.removeListener (&listener);
}

TEST (Programs, ARestoredPresetChosenAgainBeforeAudioKeepsItsEdits)
{
    QuorvaneEffectsAudioProcessor source;
    source.setCurrentProgram (6);
    setPlain (source, "tremoloDepth", 41.0f);
    const auto saved = savedXml (source);

    const auto process = [] (QuorvaneEffectsAudioProcessor& p)
    {
        p.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    };

    // A host reopening the session chooses the preset again after the state: the edit stays.
    QuorvaneEffectsAudioProcessor processor;
    restore (processor, *saved);
    // The restored preset is modified, so the program reported is 0 and a request for 6 would
    // normally reload it and put depth back to 80. The hold left by the restore uses up this one
    // request.
    processor.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 41.0f);
    EXPECT_TRUE (processor.presetManager.isModified());

    // Only once: asked again, the preset reverts its edits as any host choice does.
    processor.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 80.0f);

    // Once audio has run, choosing it is the musician's choice.
    restore (processor, *saved);
    // The restore has set up a new hold, and a single silent block is enough to end it.
    process (processor);
    processor.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 80.0f);

    // Another program after a restore is always loaded.
    restore (processor, *saved);
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.presetManager.getCurrentName(), "Fast Shimmer");
}

TEST (Programs, TheRestoredPresetsHoldEndsWithoutAudioAMomentAfterTheMessageLoopRuns)
{
    QuorvaneEffectsAudioProcessor source;
    source.setCurrentProgram (6);
    setPlain (source, "tremoloDepth", 41.0f);
    const auto saved = savedXml (source);
    constexpr auto hold = (juce::uint32) QuorvaneEffectsAudioProcessor::restoredPresetHoldMs;
    // This lies 16 ms before the wrap, so late + hold comes out as hold - 16, while the unsigned
    // difference between the two is still exactly hold.
    constexpr auto late = 0xfffffff0u; // the millisecond counter goes round after 49 days

    // The message loop's passes, by the millisecond counter, between a restore and the host's
    // request for the preset the state names.
    struct Case
    {
        const char* name;
        std::vector<juce::uint32> passes;
        bool keepsTheEdits;
    };
    // The time runs from the first pass after the restore, not from the restore itself, so one
    // pass at 900000 ends nothing. With a first pass at 1000, the hold still stands at 1000 + hold
    // - 1 and is over at 1000 + hold.
    const Case cases[] = {
        { "no pass", {}, true },
        { "passes within the hold", { 1000, 1000 + hold / 2, 1000 + hold - 1 }, true },
        { "one pass however late: the loop only now runs again", { 900000 }, true },
        { "a pass once the hold is over", { 1000, 1000 + hold }, false },
        { "a pass long after", { 1000, 1000 + 600 * hold }, false },
        { "a pass once the hold is over, the counter gone round", { late, late + hold }, false },
    };

    // One processor serves all the cases, so each restore also has to clear the times left by the
    // case before, such as 900000 followed by 1000.
    QuorvaneEffectsAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restore (processor, *saved);
        for (const auto now : c.passes)
            processor.expireRestoredPreset (now);

        processor.setCurrentProgram (6);
        EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), c.keepsTheEdits ? 41.0f : 80.0f);
        EXPECT_EQ (processor.presetManager.isModified(), c.keepsTheEdits);
    }

    // A restore starts the hold afresh, whatever the passes after the one before.
    restore (processor, *saved);
    processor.expireRestoredPreset (1000);
    restore (processor, *saved);
    // A full hold after the pass at 1000, but the restore in between makes this the first pass of
    // a new hold, so the edits stay.
    processor.expireRestoredPreset (1000 + hold);
    processor.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 41.0f);

    // A later restore naming no factory preset holds nothing, whatever the one before held.
    restore (processor, *saved);
    // Had the earlier hold survived, the request below would be used up by it and depth would stay
    // at this state's 60 instead of going to the preset's 80.
    restore (processor, *stateWith ({ { "preset", "Somebody's" } }));
    processor.setCurrentProgram (6);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 80.0f);
}
