// Ardour's own controls of the LV2 read what the plug-in runs: after insert, after a factory preset
// loaded through Ardour's preset API, after turning controls, and after the session is reopened in
// a new process; and the strip's bypass switch drives POWER, with IN following, into the saved
// state. What runs is read from the plug-in's state in each saved snapshot (tests/host/ardour/
// lv2-controls.sh leaves the session behind).

#include "TestSupport.h"

#include <map>

namespace
{
const char* const preset = "Quarter Pulse";
const char* const edits = "Tremolo Sync=0;Tremolo Depth=41;Tremolo Drive=26";

using Values = std::map<juce::String, float>; // parameter identifier → plain value

struct Session
{
    juce::String log;
    int exitCode = -1;
    std::map<juce::String, Values> controls;      // phase → what Ardour's controls read
    std::map<juce::String, juce::String> strip;   // phase → "enabled" or "bypassed"
    std::map<juce::String, juce::String> formats; // control name → the format Ardour prints it with
    std::map<juce::String, std::map<float, juce::String>> points; // control name → value → label
    juce::File out;                               // the sessions as each process left them
};

/** Identifiers by the names hosts show; the strip bypass's own port reads as "enabled". */
std::map<juce::String, juce::String> identifiersByName()
{
    QuorvaneEffectsAudioProcessor processor;
    std::map<juce::String, juce::String> ids { { "Enabled", "enabled" } };
    for (auto* p : processor.getParameters())
        ids[p->getName (100)] = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
    return ids;
}

/** What the plug-in runs in a saved snapshot: the values in its own state. */
Values runningIn (const juce::File& folder, const juce::String& snapshot)
{
    const auto session = juce::XmlDocument::parse (folder.getChildFile (snapshot + ".ardour"));
    if (session == nullptr)
        return {};

    // The plug-in's processor element, wherever its route holds it.
    std::function<const juce::XmlElement*(const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) -> const juce::XmlElement*
    {
        if (e.hasTagName ("Processor") && e.getStringAttribute ("type") == "lv2")
            return &e;
        for (auto* child : e.getChildIterator())
            if (auto* found = find (*child))
                return found;
        return nullptr;
    };
    const auto* processor = find (*session);
    const auto* lv2 = processor != nullptr ? processor->getChildByName ("lv2") : nullptr;
    if (lv2 == nullptr)
        return {};

    const auto ttl = folder.getChildFile ("plugins")
                         .getChildFile (processor->getStringAttribute ("id"))
                         .getChildFile (lv2->getStringAttribute ("state-dir"))
                         .getChildFile ("state.ttl")
                         .loadFileAsString();
    juce::MemoryBlock block;
    block.fromBase64Encoding (ttl.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    Values values;
    if (xml == nullptr)
        return values;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    if (values.count ("masterBypass") != 0)
        values["enabled"] = values["masterBypass"] >= 0.5f ? 0.0f : 1.0f;
    return values;
}

class ArdourLv2 : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto& s = session();
        const auto out = juce::File::createTempFile ("");
        s.out = out;
        const auto script = juce::File (QUORVANE_SOURCE_DIR).getChildFile ("tests/host/ardour/lv2-controls.sh");

        juce::ChildProcess run;
        if (! run.start (juce::StringArray { script.getFullPathName(), QUORVANE_TEST_LV2, preset, edits, out.getFullPathName() },
                         juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return;
        s.log = run.readAllProcessOutput();
        run.waitForProcessToFinish (600000); // two processes of five attempts of at most 55 s
        s.exitCode = (int) run.getExitCode();

        const auto ids = identifiersByName();
        for (const auto* log : { "save.log", "reopen.log" })
            for (const auto& line : juce::StringArray::fromLines (out.getChildFile (log).loadFileAsString()))
            {
                const auto words = juce::StringArray::fromTokens (line, " ", "");
                if (words.size() >= 4 && words[0] == "control")
                {
                    const auto name = words.joinIntoString (" ", 3);
                    if (ids.count (name) != 0)
                        s.controls[words[1]][ids.at (name)] = words[2].getFloatValue();
                }
                else if (words.size() == 3 && words[0] == "strip")
                    s.strip[words[1]] = words[2];
                else if (words.size() >= 3 && words[0] == "point")
                {
                    const auto named = line.fromFirstOccurrenceOf (words[1] + " ", false, false);
                    s.points[named.upToFirstOccurrenceOf ("=", false, false)][words[1].getFloatValue()] =
                        named.fromFirstOccurrenceOf ("=", false, false);
                }
                else if (line.startsWith ("format "))
                    s.formats[line.substring (7).upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);
            }
    }

    static Session& session()
    {
        static Session s;
        return s;
    }

    void SetUp() override
    {
        if (session().exitCode == 77)
            GTEST_SKIP() << "Ardour is not installed (apt-get install ardour): " << session().log;
        ASSERT_EQ (session().exitCode, 0) << session().log;
    }

    void TearDown() override
    {
        // Evidence for a failure: the session beside the build tree.
        if (HasFailure())
            session().out.copyDirectoryTo (juce::File::getCurrentWorkingDirectory().getChildFile ("ardour-lv2-controls"));
    }
};

std::string describe (const Values& values)
{
    std::string text;
    for (const auto& [id, value] : values)
        text += (id + "=" + juce::String (value)).toStdString() + " ";
    return text;
}
} // namespace

// One session for all of it, as Ardour takes a while to start.
TEST_F (ArdourLv2, ControlsReadWhatRunsAndTheStripBypassIsPower)
{
    struct Phase
    {
        const char* name;
        const char* folder;
        const char* snapshot;
    };
    const Phase phases[] { { "insert", "saved", "insert" },
                           { "preset", "saved", "preset" },
                           { "edit", "saved", "controls" },
                           { "reopen", "reopened", "reopened" } };
    for (const auto& [phase, folder, snapshot] : phases)
    {
        SCOPED_TRACE (phase);
        const auto& controls = session().controls[phase];
        const auto running = runningIn (session().out.getChildFile (folder), snapshot);
        ASSERT_EQ (controls.size(), 13u) << session().log; // the twelve and the strip's "enabled"
        for (const auto& [id, value] : controls)
        {
            ASSERT_EQ (running.count (id), 1u) << id;
            EXPECT_NEAR (value, running.at (id), 1.0e-4f) << id;
        }
        std::cout << "[ Ardour   ] " << phase << ": " << describe (controls) << "\n";
        EXPECT_EQ (session().strip[phase], "enabled");
    }

    // The preset's values, then the edits, which the reopened session keeps.
    const auto& afterPreset = session().controls["preset"];
    EXPECT_EQ (afterPreset.at ("tremoloSync"), 1.0f);
    EXPECT_EQ (afterPreset.at ("tremoloNote"), 5.0f);
    EXPECT_EQ (afterPreset.at ("tremoloDepth"), 80.0f);
    for (const auto* phase : { "edit", "reopen" })
    {
        SCOPED_TRACE (phase);
        const auto& values = session().controls[phase];
        EXPECT_EQ (values.at ("tremoloSync"), 0.0f);
        EXPECT_EQ (values.at ("tremoloNote"), 5.0f);
        EXPECT_EQ (values.at ("tremoloDepth"), 41.0f);
        EXPECT_EQ (values.at ("tremoloDrive"), 26.0f);
    }

    // The strip's bypass switch is POWER: IN follows it, and the saved state records both. (Ardour's
    // own IN and Bypass controls keep what it last set: it hears the plug-in's changes only through
    // the plug-in's editor, which a headless session has not opened.)
    EXPECT_EQ (session().strip["bypass"], "bypassed");
    EXPECT_EQ (session().controls["bypass"].at ("enabled"), 0.0f);
    const auto running = runningIn (session().out.getChildFile ("saved"), "bypassed");
    ASSERT_EQ (running.count ("masterBypass"), 1u);
    EXPECT_EQ (running.at ("masterBypass"), 1.0f) << "POWER off";
    EXPECT_EQ (running.at ("tremoloOn"), 0.0f) << "IN follows POWER";
    EXPECT_EQ (running.at ("tremoloDepth"), 41.0f) << "the sound stays as it was set";

    // The speed is a position on a table of rates: between the positions its scale points name,
    // Ardour prints it as a step, not as a bare number.
    ASSERT_EQ (session().formats.count ("Tremolo Speed"), 1u) << session().log;
    EXPECT_EQ (session().formats.at ("Tremolo Speed"), "step %.2f");

    // Every note value is in Ardour's list, the dotted ones too ("1/8D" beside "1/8"), so each
    // can be chosen there and the list shows whichever a preset sets.
    auto& notes = session().points["Tremolo Note"];
    EXPECT_EQ (notes.size(), 9u);
    for (const auto& [value, label] : notes)
        std::cout << "[ Ardour   ] note " << value << " " << label << "\n";
    EXPECT_EQ (notes[4.0f], "1/8D");
    EXPECT_EQ (notes[6.0f], "1/4D");
    EXPECT_EQ (notes[2.0f].trimEnd(), "1/8");
}
