#include "PresetTestSupport.h"

#include "state/StateXml.h"

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

using namespace quorvane;
using presets::PresetManager;
using test::plain;
using test::setPlain;

namespace
{
constexpr const char* product = "Quorvane Harmonic Tremolo";

// Wraps a ready-made parameters element in a preset document. An empty product leaves that
// attribute out altogether. The extra text goes in verbatim right behind it, so it must bring its
// own leading space, and nothing is escaped on the way.
juce::String presetText (const juce::String& fileProduct, const juce::String& params, const juce::String& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvanePreset"
           + (fileProduct.isEmpty() ? juce::String() : " product=\"" + fileProduct + "\"") + extra + ">\n"
           + params + "</QuorvanePreset>\n";
}

// Flattens entries to "section:name", for example "User:A", so that a single vector comparison
// checks order, grouping and names together.
std::vector<juce::String> names (const std::vector<PresetManager::Entry>& entries)
{
    std::vector<juce::String> result;
    for (const auto& e : entries)
        result.push_back (e.section + ":" + e.name);
    return result;
}

// Member order matters: root redirects the presets folder before the processor and its manager are
// constructed. Members are destroyed in reverse, so the folder is deleted only after the processor
// has gone.
class PresetManagerTest : public testing::Test
{
protected:
    test::TempPresetRoot root;
    QuorvaneEffectsAudioProcessor processor;
    PresetManager& manager = processor.presetManager;
    // Counts onChange calls from SetUp onwards; whatever happened while the processor was being
    // built is not included.
    int changes = 0;

    void SetUp() override { manager.onChange = [this] { ++changes; }; }

    juce::File userFolder() const { return root.folder (product); }
};
} // namespace

// folderFor drops the leading "Quorvane " from a product name and keeps a name without that prefix
// whole.
TEST_F (PresetManagerTest, FoldersFamilyAndRoot)
{
    EXPECT_EQ (PresetManager::folderFor (product), root.root.getChildFile ("Harmonic Tremolo"));
    EXPECT_EQ (PresetManager::folderFor ("Quorvane Tape Delay"), root.root.getChildFile ("Tape Delay"));
    EXPECT_EQ (PresetManager::folderFor ("Other Thing"), root.root.getChildFile ("Other Thing"));
    EXPECT_EQ (manager.getSiblingProducts(),
               juce::StringArray ({ "Quorvane Effects", "Quorvane Tape Delay", "Quorvane Reverb", "Quorvane Modulation" }));

    // Without the override the root is the user's application-data folder.
    PresetManager::rootOverride() = juce::File();
    // An expectation rather than an assertion, so that a mismatch still reaches the line that puts
    // the temporary root back.
    EXPECT_EQ (PresetManager::folderFor (product),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Application Support/Quorvane DSP/Presets/Harmonic Tremolo"));
    PresetManager::rootOverride() = root.root;
}

// Begins with the 11 built-in entries, indices 0 to 10, then adds files that should and should not
// appear: 11 factory + 2 user + 2 sibling files = 15.
TEST_F (PresetManagerTest, ListingOrderAndWhatIsListed)
{
    auto entries = manager.list();
    ASSERT_EQ (entries.size(), 11u);
    EXPECT_FALSE (userFolder().exists()) << "listing must not create folders";
    EXPECT_EQ (entries[3].name, "Fast Shimmer");
    EXPECT_EQ (entries[3].index, 3);
    EXPECT_EQ (entries[3].section, "Factory");

    // The same text, naming this product, goes into the sibling folders too, so the sections
    // expected below come from where a file lies and not from its product attribute.
    const auto valid = presetText (product, "<Parameters/>");
    // Written before A, so the expected order A, b is not merely the order of writing.
    root.write (product, "b.quorvane-preset", valid);
    root.write (product, "A.quorvane-preset", valid);
    // From here on, four additions must stay out of the list: c.txt has another extension, d lies
    // in a subfolder, a directory carries the preset extension, and Unrelated is not one of the
    // siblings.
    root.write (product, "c.txt", valid);
    root.write (product, "sub/d.quorvane-preset", valid);
    userFolder().getChildFile ("folder.quorvane-preset").createDirectory();
    root.write ("Quorvane Reverb", "Hall.quorvane-preset", valid);
    root.write ("Quorvane Effects", "Fx.quorvane-preset", valid);
    root.write ("Quorvane Unrelated", "X.quorvane-preset", valid);

    entries = manager.list();
    const std::vector<juce::String> tail { "User:A", "User:b", "Quorvane Effects:Fx", "Quorvane Reverb:Hall" };
    ASSERT_EQ (entries.size(), 15u);
    const auto listed = names (entries);
    EXPECT_EQ (std::vector<juce::String> (listed.begin() + 11, listed.end()), tail);
    EXPECT_EQ (entries[11].file, userFolder().getChildFile ("A.quorvane-preset"));
    // An index of -1 marks an entry that is a file; factory entries carry their position.
    EXPECT_EQ (entries[11].index, -1);
}

// Separators have to go before leading dots are stripped. In the other order "../../etc/passwd"
// would lose its first two dots, then its slashes, and come out as "..etcpasswd". Text made only
// of dots and spaces ends up empty, which save refuses as no name.
TEST_F (PresetManagerTest, LegalNameCleansTypedNames)
{
    // U+00E9 takes two bytes in UTF-8, so 200 of them make 400 bytes and the name has to be cut.
    // The limit counts bytes, not characters: 180 bytes hold 90 of these.
    const juce::String twoByte = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0xe9), 200);
    struct Case
    {
        juce::String typed, expected;
    };
    // In " .. .Hidden: Why? " the leading run of spaces and dots goes, then the colon and question
    // mark, then the space left at the end, which gives "Hidden Why". A tilde is an ordinary
    // character and stays.
    const Case cases[] = {
        { "  Warm Pulse  ", "Warm Pulse" },
        { " .. .Hidden: Why? ", "Hidden Why" },
        { "../../etc/passwd", "etcpasswd" },
        { "a/b\\c", "abc" },
        { "Tab\tand\nnewline\x7f", "Tabandnewline" },
        { " . . .. ", "" },
        { "~root", "~root" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetManager::legalName (c.typed), c.expected) << c.typed;

    const auto cut = PresetManager::legalName (twoByte);
    EXPECT_LE (cut.getNumBytesAsUTF8(), 180u);
    // Together with the upper bound this pins the cut close to the limit; the prefix check then
    // shows that no character was split or replaced at the end.
    EXPECT_GE (cut.getNumBytesAsUTF8(), 179u);
    EXPECT_TRUE (twoByte.startsWith (cut));
}

// Saves untouched parameters and compares the whole text, so a changed default value shows up here
// just as a changed file layout does.
TEST_F (PresetManagerTest, SaveWritesTheGoldenFileAndBecomesCurrent)
{
    ASSERT_TRUE (manager.save ("Golden").wasOk());
    const auto file = userFolder().getChildFile ("Golden.quorvane-preset");
    juce::MemoryBlock written, golden;
    ASSERT_TRUE (file.loadFileAsData (written));
    // The path is joined by string literal concatenation, so the build must define
    // QUORVANE_SOURCE_DIR as a quoted literal.
    ASSERT_TRUE (juce::File (QUORVANE_SOURCE_DIR "/tests/presets/golden/Fresh.quorvane-preset").loadFileAsData (golden));
    EXPECT_EQ (written.toString(), golden.toString());

    EXPECT_EQ (manager.getCurrentName(), "Golden");
    EXPECT_EQ (manager.getCurrent().index, -1);
    EXPECT_EQ (manager.getCurrent().file, file);
    EXPECT_EQ (manager.currentUserFile(), file);
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (changes, 1);
}

// Names that look like paths either lose their separators and land in the product folder or are
// refused. "/tmp/abs" becomes "tmpabs", while ".." has nothing left and fails.
TEST_F (PresetManagerTest, SaveKeepsEveryTypedNameInsideTheProductFolder)
{
    for (const auto* typed : { "../../escape", "/tmp/abs", "~root", "..", "sub/dir\\x" })
    {
        const auto result = manager.save (typed);
        // A refusal is tolerated here without saying which name caused it; the full listing below
        // settles what was saved.
        if (result.failed())
        {
            EXPECT_EQ (result.getErrorMessage(), "Please give the preset a name.") << typed;
        }
    }
    // Folders are collected as well as files, from the presets root downwards, so a stray
    // subfolder fails the comparison just as a stray file would.
    juce::StringArray written;
    for (const auto& f : root.root.findChildFiles (juce::File::findFilesAndDirectories, true))
        written.add (f.getRelativePathFrom (root.root).replaceCharacter ('\\', '/'));
    // Sorting makes the result independent of the order the file system reports. It is
    // case-sensitive, and "~" ranks after the letters, so ~root comes last.
    written.sort (false);
    EXPECT_EQ (written.joinIntoString ("|"),
               "Harmonic Tremolo|Harmonic Tremolo/escape.quorvane-preset|Harmonic Tremolo/subdirx.quorvane-preset|"
               "Harmonic Tremolo/tmpabs.quorvane-preset|Harmonic Tremolo/~root.quorvane-preset");
}

TEST_F (PresetManagerTest, FileForNamesTheFileSaveWritesOrNothing)
{
    // The strip overwrites or asks first by this answer, so it must be the very file that save
    // writes: inside the product folder, and a "~" name not taken for a home folder.
    for (const auto* typed : { " Warm Pulse ", "~root", "../../escape", "a/b\\c", ".hidden" })
    {
        // A successful save makes its file current, which gives the real target to compare fileFor
        // with.
        ASSERT_TRUE (manager.save (typed).wasOk()) << typed;
        EXPECT_EQ (manager.fileFor (typed), manager.getCurrent().file) << typed;
        EXPECT_EQ (manager.fileFor (typed).getParentDirectory(), userFolder()) << typed;
    }
    // When cleaning leaves nothing, fileFor gives an empty File, in step with save, which refuses
    // ".." as well.
    for (const auto* typed : { "", " . . ", "..", "/" })
        EXPECT_EQ (manager.fileFor (typed), juce::File()) << typed;
}

// Each failure must leave factory preset 2 current and stay silent. The obstacles are real ones on
// disk, and each is arranged so that it does not block the case after it.
TEST_F (PresetManagerTest, SaveFailuresReportAndKeepTheCurrentPreset)
{
    manager.loadFactory (2);
    EXPECT_EQ (manager.save (" . ").getErrorMessage(), "Please give the preset a name.");

    // The product folder cannot be made where a file is in the way.
    userFolder().replaceWithText ("not a folder");
    EXPECT_EQ (manager.save ("X").getErrorMessage(), "Couldn't create " + userFolder().getFullPathName());
    // Has to go before the next case, which needs a real folder at this path.
    userFolder().deleteFile();

    // The target cannot be replaced: a non-empty folder holds its name.
    const auto target = userFolder().getChildFile ("Busy.quorvane-preset");
    // Creating the file also creates its missing parent folders, so the preset's own name now
    // belongs to a directory with something in it.
    target.getChildFile ("inside").create();
    EXPECT_EQ (manager.save ("Busy").getErrorMessage(),
               "Couldn't save " + target.getFullPathName() + ". The folder may be read-only.");

   #if ! JUCE_WINDOWS // Windows ignores a folder's read-only attribute
    if (geteuid() != 0) // root writes into read-only folders anyway
    {
        userFolder().setReadOnly (true);
        EXPECT_TRUE (manager.save ("Locked").failed());
        // Makes the folder writable again before the fixture deletes the tree. The check above is
        // an expectation, so this runs even when it fails.
        userFolder().setReadOnly (false);
    }
   #endif

    EXPECT_EQ (manager.getCurrentName(), "Slow Pulse");
    EXPECT_EQ (manager.getCurrent().index, 2);
    EXPECT_EQ (changes, 0);
}

// Values are compared with exact float equality, so the text in the file has to carry each of them
// without rounding loss.
TEST_F (PresetManagerTest, SaveThenLoadRestoresEveryParameter)
{
    test::moveEveryKnob (processor);
    setPlain (processor, "masterBypass", 0.0f);
    setPlain (processor, "tremoloCrossover", 1234.0f);
    // Taken after the last edit. It covers the bypass too, which loading leaves alone, so that
    // value must not move again before the comparison.
    const auto saved = test::normalisedValues (processor);
    ASSERT_TRUE (manager.save ("Everything").wasOk());
    const auto file = manager.getCurrent().file;

    // Moves parameters away from the saved values, so the comparison cannot pass through a load
    // that does nothing.
    manager.loadFactory (9);
    setPlain (processor, "tremoloBalance", 40.0f);
    ASSERT_TRUE (manager.loadFile (file));
    EXPECT_EQ (test::normalisedValues (processor), saved);
    EXPECT_EQ (manager.getCurrentName(), "Everything");
    EXPECT_EQ (manager.getCurrent().file, file);
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (changes, 1) << "loading a file does not call back";

    // Parameters the file lacks return to their defaults; locked ones stay.
    auto xml = juce::parseXML (file);
    // The saved file is edited in place: depth and drive are taken out, with the true flag
    // deleting the detached elements, and the rest stays as saved.
    auto* state = xml->getChildByName ("Parameters");
    state->removeChildElement (state->getChildByAttribute ("id", "tremoloDepth"), true);
    state->removeChildElement (state->getChildByAttribute ("id", "tremoloDrive"), true);
    xml->writeTo (file);
    manager.setLockedIds (juce::StringArray ("tremoloDrive"));
    // Drive and depth are both missing from the file now. The locked drive must keep this 12,
    // while the unlocked depth goes back to its default of 60.
    setPlain (processor, "tremoloDrive", 12.0f);
    ASSERT_TRUE (manager.loadFile (file));
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 60.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDrive"), 12.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloCrossover"), 1234.0f);
}

// A sibling's file works as a partial overlay. Unlike one of this product's own files, it leaves a
// parameter it does not mention at its present value, so drive stays 44. The same goes for entries
// with an unusable value: speed 9, gain -12.002, nan, or no value at all. Unknown ids and children
// without an id are skipped, and the bypass is not taken over.
TEST_F (PresetManagerTest, SiblingFileAppliesOnlyKnownInRangeValuesAfterMigration)
{
    const auto file = root.write ("Quorvane Reverb", "Room.quorvane-preset",
                                  presetText ("Quorvane Reverb",
                                              "<Parameters>"
                                              "<PARAM id=\"tremoloDepth\" value=\"30\"/>"
                                              "<PARAM id=\"tremoloNote\" value=\"3\"/>"
                                              "<PARAM id=\"tremoloSpeed\" value=\"9\"/>"
                                              "<PARAM id=\"tremoloCrossover\" value=\"2000.0009\"/>"
                                              "<PARAM id=\"outputGain\" value=\"-12.002\"/>"
                                              "<PARAM id=\"tremoloStereo\" value=\"nan\"/>"
                                              "<PARAM id=\"tremoloShape\"/>"
                                              "<PARAM id=\"masterBypass\" value=\"1\"/>"
                                              "<PARAM id=\"reverbDecay\" value=\"3\"/>"
                                              "<PARAM value=\"3\"/>"
                                              "</Parameters>",
                                              " name=\"Big Room\""));
    manager.setLockedIds (juce::StringArray ("tremoloBalance"));
    // These starting values differ from what the file offers, so an ignored entry can be told from
    // an applied one.
    setPlain (processor, "tremoloSpeed", 2.0f);
    setPlain (processor, "tremoloStereo", 20.0f);
    setPlain (processor, "tremoloShape", 50.0f);
    setPlain (processor, "outputGain", 3.0f);
    setPlain (processor, "tremoloDrive", 44.0f);

    ASSERT_TRUE (manager.loadFile (file));
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 30.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloNote"), 4.0f) << "no version: the note swap of version 1 runs";
    EXPECT_FLOAT_EQ (plain (processor, "tremoloSpeed"), 2.0f);
    // The stored 2000.0009 is accepted but lands on 2000. Floats near 2000 lie about 0.00012
    // apart, so the unadjusted value would be some 7 steps away, more than the 4 this comparison
    // allows.
    EXPECT_FLOAT_EQ (plain (processor, "tremoloCrossover"), 2000.0f);
    EXPECT_FLOAT_EQ (plain (processor, "outputGain"), 3.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloStereo"), 20.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloShape"), 50.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDrive"), 44.0f);
    EXPECT_FLOAT_EQ (plain (processor, "masterBypass"), 0.0f);
    // The name attribute wins over the file name, which would have given "Room".
    EXPECT_EQ (manager.getCurrentName(), "Big Room");
    EXPECT_EQ (manager.getCurrent().file, file);
    EXPECT_EQ (manager.currentUserFile(), juce::File()) << "a sibling's file is not ours to overwrite";

    // The migrations run from the file's version up to the one before ours.
    std::vector<int> steps;
    // A second manager over the same parameters, at version 13, whose migration only records step
    // numbers. With step v leading from version v to v + 1, a file at 9 needs steps 9 to 12 and
    // not 13.
    PresetManager recording (processor.parameters, 13, [&steps] (juce::XmlElement&, int v) { steps.push_back (v); },
                             product, { "Quorvane Reverb" }, {});
    auto versioned = root.write ("Quorvane Reverb", "V9.quorvane-preset",
                                 presetText ("Quorvane Reverb", "<Parameters stateVersion=\"9\"/>"));
    ASSERT_TRUE (recording.loadFile (versioned));
    EXPECT_EQ (steps, (std::vector<int> { 9, 10, 11, 12 }));
}

// The step count is 13 minus the version, with the version held at 1 or above: " 12 " gives 1, "0"
// gives 12 rather than 13, and "14" gives 0. Text that is no number, such as "abc", counts as
// version 1. The host state and both kinds of preset file must agree on the count.
TEST_F (PresetManagerTest, HostileStoredVersionsRunOnlyTheStepsThatExist)
{
    // Outside text can claim any version; read with saturation, "-99999999999" once ran the
    // migration two thousand million times in every loader.
    struct Case
    {
        const char* version;
        int steps;
    };
    // "2147483648" is one more than a 32-bit int can hold; wrapped round it would turn negative
    // and run 12 steps instead of none.
    const Case cases[] = {
        { "-99999999999", 12 }, { "99999999999", 0 }, { "abc", 12 }, { "", 12 },    { " 12 ", 1 },
        { "-1", 12 },           { "0", 12 },          { "2147483648", 0 }, { " 11", 2 }, { "14", 0 },
    };
    // Carries one value for step 1 to change, one for step 11, and a depth that should come
    // through as 30 in each case, which shows that the load itself took place.
    const auto parameters = [] (const char* version)
    {
        return juce::String ("<Parameters stateVersion=\"") + version + "\">"
               "<PARAM id=\"tremoloNote\" value=\"3\"/><PARAM id=\"delayDuck\" value=\"50\"/>"
               "<PARAM id=\"tremoloDepth\" value=\"30\"/></Parameters>";
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("stateVersion=\"") + c.version + "\"");
        // Step 1 swaps the note indices 3 and 4; step 11 turns another product's ducking amount
        // into decibels (the child is kept and written out again).
        const auto swapped = c.steps == 12;
        // Step 1 runs only in the 12-step cases. Step 11 needs at least two steps to be left: "
        // 11" runs 11 and 12 and turns 50 into -20, while " 12 " runs only 12 and keeps 50.
        const auto expectedNote = swapped ? 4.0f : 3.0f;
        const auto expectedDuck = c.steps >= 2 ? -20.0 : 50.0;

        int steps = 0;
        // Counts and then runs the real migration, so one load checks both the number of steps and
        // the converted values. The counter is shared and has to be cleared before each load.
        const auto counting = [&steps] (juce::XmlElement& xml, int v)
        {
            ++steps;
            QuorvaneEffectsAudioProcessor::migrateSettings (xml, v);
        };

        // The host's state.
        {
            QuorvaneEffectsAudioProcessor host;
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (parameters (c.version)), block);
            host.setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_FLOAT_EQ (plain (host, "tremoloNote"), expectedNote);
            EXPECT_FLOAT_EQ (plain (host, "tremoloDepth"), 30.0f);
            const auto saved = state::toXml (host.parameters, 13);
            EXPECT_DOUBLE_EQ (saved->getChildByAttribute ("id", "delayDuck")->getDoubleAttribute ("value"), expectedDuck);

            // The load above went through the processor's own migration, which this counter does
            // not see, so the same state is loaded again directly with the counting one.
            steps = 0;
            state::loadXml (host.parameters, 13, counting, *juce::parseXML (parameters (c.version)));
            EXPECT_EQ (steps, c.steps) << "host state";
        }

        // This product's preset file, then a sibling's.
        for (const juce::String fileProduct : { product, "Quorvane Reverb" })
        {
            // Neither 5 nor 60 is an expected result, so the checks below need this very load to
            // have worked, whatever the previous round left behind.
            setPlain (processor, "tremoloNote", 5.0f);
            setPlain (processor, "tremoloDepth", 60.0f);
            PresetManager counted (processor.parameters, 13, counting, product, { product, "Quorvane Reverb" }, {});
            const auto file = root.write (fileProduct, "Hostile.quorvane-preset",
                                          presetText (fileProduct, parameters (c.version)));
            steps = 0;
            ASSERT_TRUE (counted.loadFile (file)) << fileProduct;
            EXPECT_EQ (steps, c.steps) << fileProduct;
            EXPECT_FLOAT_EQ (plain (processor, "tremoloNote"), expectedNote) << fileProduct;
            EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 30.0f) << fileProduct;
        }
    }
}

TEST_F (PresetManagerTest, SiblingValuesWithGiantExponentsAreReadSafely)
{
    // The framework's number reader overflows on an exponent of many digits; a sibling's file is
    // outside text like a host's state and goes through the same guard. Infinite values are
    // ignored, vanishing ones read as zero.
    setPlain (processor, "tremoloDepth", 45.0f);
    // Starting at 20 separates the two outcomes: an ignored value would leave 20, a vanishing one
    // read as zero gives 0.
    setPlain (processor, "tremoloDrive", 20.0f);
    // Version 13 needs no migration steps, so the exponents reach the number reader as written.
    const auto file = root.write ("Quorvane Reverb", "Exponents.quorvane-preset",
                                  presetText ("Quorvane Reverb",
                                              "<Parameters stateVersion=\"13\">"
                                              "<PARAM id=\"tremoloDepth\" value=\"1e99999999999\"/>"
                                              "<PARAM id=\"tremoloDrive\" value=\"3e-99999999999\"/>"
                                              "<PARAM id=\"tremoloStereo\" value=\"-7e99999999999999999999\"/>"
                                              "</Parameters>"));
    setPlain (processor, "tremoloStereo", 20.0f);
    ASSERT_TRUE (manager.loadFile (file));
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 45.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDrive"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloStereo"), 20.0f);
}

TEST_F (PresetManagerTest, DamagedOrForeignFilesAreRejectedAndChangeNothing)
{
    manager.loadFactory (6);
    // An edit on top of the factory preset makes the snapshot differ from it, so reloading the
    // preset would show up just as applying part of a bad file would.
    setPlain (processor, "tremoloDrive", 10.0f);
    const auto before = test::normalisedValues (processor);

    const auto good = presetText (product, "<Parameters><PARAM id=\"tremoloDepth\" value=\"5\"/></Parameters>");
    struct Case
    {
        const char* what;
        juce::String text;
    };
    // "wrong root" renames the opening and closing tags alike, so the text stays well-formed and
    // is refused for its root name alone. Product names are matched with case, so "quorvane
    // reverb" is no sibling.
    const Case cases[] = {
        { "empty", {} },
        { "truncated", good.substring (0, good.length() / 2) },
        { "wrong root", good.replace ("QuorvanePreset", "SomethingElse") },
        { "no state", presetText (product, "<Other/>") },
        { "unknown product", presetText ("Someone Else", "<Parameters/>") },
        { "no product", presetText ({}, "<Parameters/>") },
        { "product in other case", presetText ("quorvane reverb", "<Parameters/>") },
    };
    std::vector<std::pair<juce::String, juce::File>> files;
    for (const auto& c : cases)
        files.emplace_back (c.what, root.write (product, juce::String (c.what) + ".quorvane-preset", c.text));

    auto binary = userFolder().getChildFile ("binary.quorvane-preset");
    juce::MemoryBlock noise;
    // The fixed seed gives the same noise on each run.
    juce::Random random (7);
    // Each pass grows the block by one byte and then overwrites that byte with noise. The data
    // pointer is fetched again after the append because growing may move the block.
    for (int i = 0; i < 4096; ++i)
        noise.append (&i, 1), static_cast<uint8_t*> (noise.getData())[i] = (uint8_t) random.nextInt (256);
    binary.replaceWithData (noise.getData(), noise.getSize());
    files.emplace_back ("binary", binary);
    // Text ending inside a multi-byte sequence once made the framework's XML reader run past
    // the end of its buffer.
    auto badUtf8 = userFolder().getChildFile ("bad-utf8.quorvane-preset");
    // 0xf0 opens a four-byte UTF-8 sequence whose other three bytes are absent; everything before
    // it is a valid preset. The bytes are written raw to keep that broken ending.
    const std::string badBytes = std::string (good.toRawUTF8()) + "\xf0";
    badUtf8.replaceWithData (badBytes.data(), badBytes.size());
    files.emplace_back ("invalid UTF-8", badUtf8);
    auto folder = userFolder().getChildFile ("folder.quorvane-preset");
    folder.createDirectory();
    files.emplace_back ("folder", folder);
    files.emplace_back ("missing", userFolder().getChildFile ("missing.quorvane-preset"));

    // One manager goes through the whole list, so a refusal that changed something would also
    // upset the comparisons after it.
    for (const auto& [what, file] : files)
    {
        EXPECT_FALSE (manager.loadFile (file)) << what;
        EXPECT_EQ (test::normalisedValues (processor), before) << what;
        EXPECT_EQ (manager.getCurrentName(), "Quarter Pulse") << what;
        EXPECT_EQ (manager.getCurrent().index, 6) << what;
    }
}

TEST_F (PresetManagerTest, FileWithoutNameTakesTheFileName)
{
    const auto file = root.write (product, "From Disk.quorvane-preset",
                                  presetText (product, "<Parameters stateVersion=\"13\"/>"));
    ASSERT_TRUE (manager.loadFile (file));
    EXPECT_EQ (manager.getCurrentName(), "From Disk");
    EXPECT_EQ (manager.getCurrent().index, -1);
    EXPECT_EQ (manager.currentUserFile(), file);

    file.deleteFile();
    // currentUserFile takes the disk into account: once the file is gone it gives an empty File,
    // although the preset was loaded from there.
    EXPECT_EQ (manager.currentUserFile(), juce::File());
}

TEST_F (PresetManagerTest, SteppingWrapsAndSkipsUnreadableFiles)
{
    // A new manager stands on factory entry 0, so one step reaches entry 1. The steps after that
    // wrap from 0 back to 10 and from 10 on to 0.
    manager.step (1);
    EXPECT_EQ (manager.getCurrentName(), "Swirl Tremolo");
    manager.loadFactory (0);
    manager.step (-1);
    EXPECT_EQ (manager.getCurrentName(), "Square Chop");
    manager.step (1);
    EXPECT_EQ (manager.getCurrentName(), "Default");
    // Three steps give three callbacks; the loadFactory between them adds none.
    EXPECT_EQ (changes, 3);

    // Leaves the manager on no entry at all. Stepping forward from there gives the first entry,
    // stepping back the last.
    manager.loaded ({}, -1, {});
    manager.step (1);
    EXPECT_EQ (manager.getCurrentName(), "Default");
    manager.loaded ({}, -1, {});
    manager.step (-1);
    EXPECT_EQ (manager.getCurrentName(), "Square Chop");

    root.write (product, "a broken.quorvane-preset", "garbage");
    const auto good = root.write (product, "b good.quorvane-preset",
                                  presetText (product, "<Parameters><PARAM id=\"tremoloDepth\" value=\"7\"/></Parameters>"));
    root.write ("Quorvane Modulation", "c broken.quorvane-preset", "<QuorvanePreset product=\"x\"><Parameters/>");

    // The list now runs 0 to 10 factory, 11 "a broken", 12 "b good", 13 "c broken". Forward from
    // 10 skips 11 and lands on 12, then skips 13 and wraps to 0; going back passes the same two
    // files the other way.
    manager.loadFactory (10);
    manager.step (1);
    EXPECT_EQ (manager.getCurrent().file, good);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 7.0f);
    manager.step (1); // past the broken sibling file, round to the start
    EXPECT_EQ (manager.getCurrentName(), "Default");
    manager.step (-1);
    EXPECT_EQ (manager.getCurrent().file, good);
    manager.step (-1);
    EXPECT_EQ (manager.getCurrentName(), "Square Chop");

    // Nothing loadable at all: nothing changes and nobody is told.
    PresetManager bare (processor.parameters, 13, nullptr, product, {}, {});
    auto calls = 0;
    bare.onChange = [&calls] { ++calls; };
    // Now both user files are broken, so a step fails on each entry it tries and has to give up
    // after one round instead of circling.
    good.replaceWithText ("broken now");
    bare.step (1);
    bare.step (-1);
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (bare.getCurrentName().isEmpty());
}

TEST_F (PresetManagerTest, SameFileIsExactWhereLetterCaseCountsAndIgnoresItElsewhere)
{
    const auto base = root.root;
    const auto upperBase = juce::File (base.getFullPathName().toUpperCase());
    struct Case
    {
        juce::File a, b;
        bool caseSensitive, caseInsensitive;
    };
    const Case cases[] = {
        { base.getChildFile ("Case Test.quorvane-preset"), base.getChildFile ("Case Test.quorvane-preset"), true, true },
        { base.getChildFile ("Case Test.quorvane-preset"), base.getChildFile ("case test.quorvane-preset"), false, true },
        { base.getChildFile ("Case Test.quorvane-preset"), upperBase.getChildFile ("Case Test.quorvane-preset"), false, true },
        { base.getChildFile ("Case Test.quorvane-preset"), base.getChildFile ("Case Tests.quorvane-preset"), false, false },
        { base.getChildFile ("Case Test.quorvane-preset"), juce::File(), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a.getFullPathName() + " / " + c.b.getFullPathName());
        EXPECT_EQ (PresetManager::isSameFile (c.a, c.b, true), c.caseSensitive);
        EXPECT_EQ (PresetManager::isSameFile (c.b, c.a, true), c.caseSensitive);
        EXPECT_EQ (PresetManager::isSameFile (c.a, c.b, false), c.caseInsensitive);
        EXPECT_EQ (PresetManager::isSameFile (c.a, c.b),
                   juce::File::areFileNamesCaseSensitive() ? c.caseSensitive : c.caseInsensitive);
    }
}

TEST_F (PresetManagerTest, FilesWhoseNamesDifferOnlyInCaseAreTwoPresetsWhereTheFileSystemSaysSo)
{
    setPlain (processor, "tremoloDepth", 25.0f);
    ASSERT_TRUE (manager.save ("Case Test").wasOk());
    setPlain (processor, "tremoloDepth", 75.0f);
    ASSERT_TRUE (manager.save ("case test").wasOk());
    auto entries = manager.list();
    if (entries.size() != 13u)
        GTEST_SKIP() << "this file system keeps one file for both names";

    // Equal ignoring case, the two may list in either order.
    const auto first = entries[11], second = entries[12];
    ASSERT_NE (first.name, second.name);
    ASSERT_TRUE (manager.loadFile (first.file));
    EXPECT_TRUE (manager.isCurrent (first));
    EXPECT_FALSE (manager.isCurrent (second));

    manager.step (1);
    EXPECT_EQ (manager.getCurrent().file, second.file) << "the arrow moves on to the other file";
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), second.name == "case test" ? 75.0f : 25.0f);
    manager.step (1);
    EXPECT_EQ (manager.getCurrentName(), "Default");
    manager.step (-1);
    manager.step (-1);
    EXPECT_EQ (manager.getCurrent().file, first.file);

    // Deleting the other file leaves the current preset current.
    ASSERT_TRUE (manager.remove (second).wasOk());
    EXPECT_EQ (manager.getCurrentName(), first.name);
    EXPECT_EQ (manager.currentUserFile(), first.file);
}

TEST_F (PresetManagerTest, ModificationTracking)
{
    ASSERT_TRUE (manager.save ("Tracked").wasOk());
    EXPECT_FALSE (manager.isModified());

    auto& speed = test::param (processor, "tremoloSpeed");
    const auto start = speed.getValue();
    // The threshold applies to the normalised 0 to 1 value and lies between the two offsets:
    // 0.00005 does not count as an edit, 0.0002 does.
    speed.setValueNotifyingHost (start + 0.00005f);
    EXPECT_FALSE (manager.isModified()) << "within the threshold";
    speed.setValueNotifyingHost (start + 0.0002f);
    EXPECT_TRUE (manager.isModified());
    // Back to the saved value, so the checks that follow start unmodified and test only their own
    // change.
    speed.setValueNotifyingHost (start);

    setPlain (processor, "masterBypass", 1.0f);
    EXPECT_FALSE (manager.isModified()) << "the host bypass is not an edit";
    // 3 is far from the saved depth of 60, so only the lock keeps this from counting.
    manager.setLockedIds (juce::StringArray ("tremoloDepth"));
    setPlain (processor, "tremoloDepth", 3.0f);
    EXPECT_FALSE (manager.isModified()) << "locked parameters are not edits";

    // A host state saved as modified stays modified, whatever the parameters hold.
    juce::XmlElement state ("Parameters");
    // The state carries just the two preset attributes and no parameter values, so the answer has
    // to come from the stored flag.
    state.setAttribute ("preset", "Tracked");
    state.setAttribute ("presetModified", 1);
    manager.restoreState (state);
    EXPECT_TRUE (manager.isModified());
    // presetModified is still 1 here; without a preset name it has no effect.
    state.setAttribute ("preset", "");
    manager.restoreState (state);
    EXPECT_FALSE (manager.isModified()) << "no preset, nothing to modify";
}
