// Loads the built VST3 and LV2 binaries through the framework's hosting, as a DAW does.

#include "host/HostTestSupport.h"

#include <algorithm>

namespace
{
using quorvane::test::Format;
using quorvane::test::pluginStateXml;

// Drives the built VST3 and LV2 bundles as a host would, with each parameterized test body run
// once per format on freshly loaded instances. A test changes something from the host's side, runs
// audio blocks until the effect shows, and then checks the result. Results are read from two
// places that may lag each other: the host's own parameter objects, and the XML taken from the
// plug-in's saved state. Where the two formats differ, a test branches on the format or checks
// less for LV2. The plain tests at the end load no plug-in and look at the bundles' files instead.
class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    // Each call makes a separate instance. On failure it records the framework's error text and
    // still returns null, so the caller has to assert on the result before using it.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = quorvane::hosting::loadPlugin (juce::File (GetParam().bundle), 48000.0, 512, error);
        // An ASSERT macro cannot be used here, because it returns without a value and this
        // function returns a pointer.
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    bool isVst3() const { return juce::String (GetParam().name) == "VST3"; }

    static juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& p, const juce::String& name)
    {
        return quorvane::test::parameterNamed (p, name);
    }

    static void runBlocks (juce::AudioPluginInstance& p, int blocks) { quorvane::test::runBlocks (p, blocks); }

    /** The plug-in's own value for an identifier, from its state; NaN when it has none. */
    double running (juce::AudioPluginInstance& p, const char* id) const
    {
        const auto xml = pluginStateXml (p, isVst3());
        auto* child = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
        // NaN compares unequal to every number, so a wait such as `running (...) == 25.0` just
        // keeps waiting while the identifier is absent.
        return child != nullptr ? child->getDoubleAttribute ("value") : std::nan ("");
    }

    /** The name of the plug-in's current preset, from its state. */
    juce::String presetIn (juce::AudioPluginInstance& p) const
    {
        const auto xml = pluginStateXml (p, isVst3());
        // Without a readable state this is an empty string, which matches none of the preset names
        // the tests wait for.
        return xml != nullptr ? xml->getStringAttribute ("preset") : juce::String();
    }
};

// The order matters for VST3, where entry i must be the name of parameter i. For LV2 only the
// presence of each name is checked.
const char* const expectedNames[] = { "Tremolo",         "Tremolo Speed", "Tremolo Note",      "Tremolo Sync",
                                      "Tremolo Depth",   "Tremolo Shape", "Tremolo Stereo",    "Tremolo Balance",
                                      "Tremolo Drive",   "Tremolo Crossover", "Output",        "Bypass" };
} // namespace

TEST_P (HostedPlugin, IdentityParametersAndTiming)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Quorvane Harmonic Tremolo");
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    const auto& params = plugin->getParameters();
    // A lower bound, since a wrapper may add a parameter of its own. It also ends the test before
    // the VST3 loop indexes 0 to 11 in a list that is too short.
    ASSERT_GE (params.size(), 12);
    // (The LV2 prints its scale points' labels, where "1/8" ends in a space: see the client.)
    EXPECT_EQ (byName (*plugin, "Tremolo Note")->getCurrentValueAsText().trimEnd(), "1/8");

    if (! isVst3())
    {
        // LV2 has no tail property, lists parameters by identifier and lets the host print
        // values; all twelve must still be there.
        for (const auto* name : expectedNames)
            EXPECT_NE (byName (*plugin, name), nullptr) << name;
        return;
    }

    // Ours come first, in host order; the wrapper may append its own program parameter.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (params[i]->getName (100), expectedNames[i]) << i;

    EXPECT_NEAR (plugin->getTailLengthSeconds(), 12.0, 1e-6);
    EXPECT_EQ (byName (*plugin, "Tremolo Speed")->getCurrentValueAsText(), "4.00 Hz");
    EXPECT_EQ (byName (*plugin, "Tremolo Crossover")->getCurrentValueAsText(), "900 Hz");
    EXPECT_EQ (byName (*plugin, "Tremolo Balance")->getCurrentValueAsText(), "Centre");
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");
}

TEST_P (HostedPlugin, BusLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    if (! isVst3())
        return; // this LV2 client offers only its default layout

    // Builds a layout with exactly one input bus and one output bus, the shape the three queries
    // below ask about.
    const auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (stereo, stereo)));
    // Mono in with stereo out must be refused, although each of the two sets is accepted when both
    // sides use it.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (mono, stereo)));
}

TEST_P (HostedPlugin, StateRoundTripsBetweenInstances)
{
    // Two instances are needed so that what is read from the second can only have come through the
    // saved state.
    auto a = load();
    auto b = load();
    ASSERT_TRUE (a != nullptr && b != nullptr);

    a->prepareToPlay (48000.0, 256);
    // The host sets normalised values while the state holds plain ones: 0.25 of the depth's range
    // is stored as 25.0, and choice 5 of 0..8, sent as 5/8 = 0.625, is stored as 5.0.
    byName (*a, "Tremolo Depth")->setValueNotifyingHost (0.25f);
    byName (*a, "Tremolo Note")->setValueNotifyingHost (5.0f / 8.0f);
    // The state may be saved only after both values have arrived. Saved earlier, it could still
    // hold the old ones, and the rest of the test would compare the wrong thing.
    ASSERT_TRUE (quorvane::test::runBlocksUntil (*a, [&] { return running (*a, "tremoloDepth") == 25.0 && running (*a, "tremoloNote") == 5.0; }))
        << "waited for the plug-in to take the host's values";
    juce::MemoryBlock state;
    a->getStateInformation (state);

    b->prepareToPlay (48000.0, 256);
    b->setStateInformation (state.getData(), (int) state.getSize());
    // Restoring changes the plug-in first and the host's parameter objects may follow later, so
    // blocks are run until both read back the restored values.
    EXPECT_TRUE (quorvane::test::runBlocksUntil (*b, [&]
    {
        return std::abs (byName (*b, "Tremolo Depth")->getValue() - 0.25f) < 1e-6f
               && std::abs (byName (*b, "Tremolo Note")->getValue() - 5.0f / 8.0f) < 1e-6f;
    })) << "waited for the host to hear the restored values";
    // Repeats the wait's two conditions one by one, so that a timeout also prints which value is
    // off and by how much.
    EXPECT_NEAR (byName (*b, "Tremolo Depth")->getValue(), 0.25f, 1e-6f);
    EXPECT_NEAR (byName (*b, "Tremolo Note")->getValue(), 5.0f / 8.0f, 1e-6f);

    juce::MemoryBlock again;
    b->getStateInformation (again);
    // Compares size and bytes, so a restore followed by a save must reproduce the state exactly,
    // not merely hold equal parameter values.
    EXPECT_EQ (state, again);
}

TEST_P (HostedPlugin, InAndPowerStayWhereTheyAreSet)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    // The two switches have opposite senses: "Tremolo" at 1 means IN is on, while "Bypass" at 1
    // means POWER is off. A settled pair therefore has one value below 0.5 and the other at or
    // above it.
    auto* in = byName (*plugin, "Tremolo");
    auto* power = byName (*plugin, "Bypass");
    ASSERT_TRUE (in != nullptr && power != nullptr);
    // Held until the test ends. It is declared after the plug-in, so it is destroyed before it.
    const auto editor = quorvane::test::editorWhereTheHostNeedsIt (*plugin, isVst3());

    // The mirror runs on the plug-in's message thread.
    const auto settle = [&] (auto done, const char* what)
    {
        // A timeout is recorded without ending the test, so the checks after each call still show
        // where the two switches ended up.
        EXPECT_TRUE (quorvane::test::runBlocksUntil (*plugin, done)) << "waited for the host to hear " << what;
        runBlocks (*plugin, 8); // and nothing snaps back afterwards
    };

    power->setValueNotifyingHost (1.0f);
    settle ([&] { return in->getValue() < 0.5f; }, "IN go off");
    // Read after the extra blocks, so this also fails if the mirrored change to IN came back and
    // moved Bypass from where the host put it.
    EXPECT_GE (power->getValue(), 0.5f);
    EXPECT_LT (in->getValue(), 0.5f);

    // The opposite direction: setting IN must clear Bypass, starting from the state the first half
    // left behind.
    in->setValueNotifyingHost (1.0f);
    settle ([&] { return power->getValue() < 0.5f; }, "POWER go on");
    EXPECT_GE (in->getValue(), 0.5f);
    EXPECT_LT (power->getValue(), 0.5f);
    plugin->releaseResources();
}

// These read the plug-in's own state; what the host reads back is checked further down.
TEST_P (HostedPlugin, FactoryPresetsAreTheProgramList)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    // Listed in program order, which the VST3 must match index by index: "Fast Shimmer" is program
    // 3 and "Quarter Pulse" is program 6.
    const juce::StringArray names { "Default",         "Swirl Tremolo", "Slow Pulse",    "Fast Shimmer",
                                    "Subtle Movement", "Deep Swell",    "Quarter Pulse", "Eighth Chop",
                                    "Triplet Throb",   "Stereo Swirl",  "Square Chop" };
    // Equal counts make every index in the loop below valid, and they also catch an additional
    // preset, which the LV2 branch's containment check would let through.
    ASSERT_EQ (plugin->getNumPrograms(), names.size());
    juce::StringArray listed;
    for (int i = 0; i < names.size(); ++i)
        listed.add (plugin->getProgramName (i));
    if (isVst3())
        EXPECT_EQ (listed, names);
    else // the LV2 host lists presets in its own order
        for (const auto& name : names)
            EXPECT_TRUE (listed.contains (name)) << name;

    const auto select = [&] (const juce::String& name)
    {
        // The index comes from the host's own listing rather than from `names`, because the same
        // preset can sit at a different index under LV2.
        plugin->setCurrentProgram (listed.indexOf (name));
        // Selecting a program need not take effect at once, so the state is returned only after
        // blocks have run and it names the preset, or after the wait has failed.
        EXPECT_TRUE (quorvane::test::runBlocksUntil (*plugin, [&] { return presetIn (*plugin) == name; }))
            << "waited for the plug-in's state to name " << name;
        return pluginStateXml (*plugin, isVst3());
    };
    const auto value = [] (const juce::XmlElement& xml, const char* id)
    { return xml.getChildByAttribute ("id", id)->getDoubleAttribute ("value"); };

    auto xml = select ("Fast Shimmer");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Fast Shimmer");
    EXPECT_DOUBLE_EQ (value (*xml, "tremoloSpeed"), 7.0);
    EXPECT_DOUBLE_EQ (value (*xml, "tremoloDepth"), 40.0);

    // Chosen straight after Fast Shimmer, so the speed going from 7 to 4 and the depth from 40 to
    // 80 shows that the new program replaced the old one's values.
    xml = select ("Quarter Pulse");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Quarter Pulse");
    EXPECT_DOUBLE_EQ (value (*xml, "tremoloSpeed"), 4.0);
    // The note is stored as a choice index, where 5 stands for "1/4", and sync is stored as 1 for
    // on.
    EXPECT_DOUBLE_EQ (value (*xml, "tremoloNote"), 5.0);
    EXPECT_DOUBLE_EQ (value (*xml, "tremoloSync"), 1.0);
    EXPECT_DOUBLE_EQ (value (*xml, "tremoloDepth"), 80.0);
    plugin->releaseResources();
}

TEST_P (HostedPlugin, StateCarriesThePresetNameAndModifiedMark)
{
    // Both passes load new instances, so the edit of the second pass cannot meet anything left by
    // the first.
    for (const bool edit : { false, true })
    {
        SCOPED_TRACE (edit ? "edited" : "as loaded");
        auto a = load();
        auto b = load();
        ASSERT_TRUE (a != nullptr && b != nullptr);
        a->prepareToPlay (48000.0, 256);
        b->prepareToPlay (48000.0, 256);
        // Looked up by name because the program order depends on the format. If no name matches,
        // nothing is selected and the wait below fails.
        for (int i = 0; i < a->getNumPrograms(); ++i)
            if (a->getProgramName (i) == "Stereo Swirl")
                a->setCurrentProgram (i);
        ASSERT_TRUE (quorvane::test::runBlocksUntil (*a, [&] { return presetIn (*a) == "Stereo Swirl"; }))
            << "waited for the plug-in's state to name the program";
        if (edit)
        {
            // Through the framework's LV2 host, an edit made before the program's port values have
            // gone through in a block is lost to the plug-in, so the program gets its blocks first.
            runBlocks (*a, 4);
            // Half of the drive's range, which the state reports as 50.0.
            byName (*a, "Tremolo Drive")->setValueNotifyingHost (0.5f);
            ASSERT_TRUE (quorvane::test::runBlocksUntil (*a, [&] { return running (*a, "tremoloDrive") == 50.0; }))
                << "waited for the plug-in to take the edit; its drive is " << running (*a, "tremoloDrive");
        }

        juce::MemoryBlock state;
        a->getStateInformation (state);
        // No program is ever selected on b, so the preset name and the modified mark found there
        // must have travelled in the state.
        b->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_TRUE (quorvane::test::runBlocksUntil (*b, [&] { return presetIn (*b) == "Stereo Swirl"; }))
            << "waited for the restored state to name the program";

        const auto xml = pluginStateXml (*b, isVst3());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("preset"), "Stereo Swirl");
        EXPECT_EQ (xml->getStringAttribute ("presetModified"), edit ? "1" : "0");
        // The stereo value belongs to the preset and is the same in both passes. Only the drive
        // tells them apart: 0 as loaded, 50 once edited.
        EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "tremoloStereo")->getDoubleAttribute ("value"), 100.0);
        EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "tremoloDrive")->getDoubleAttribute ("value"), edit ? 50.0 : 0.0);
        a->releaseResources();
        b->releaseResources();
    }
}

// What the host reads back must be what runs, after every change the plug-in makes itself.
TEST_P (HostedPlugin, HostReadsTheValuesAfterProgramsAndStateRestores)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    runBlocks (*plugin, 2);

    // Compares the text the host shows. Trimming removes the space that ends some LV2 labels, so
    // "1/4 " and "1/4" count as equal.
    const auto hostReads = [&] (const char* name) { return byName (*plugin, name)->getCurrentValueAsText().trimEnd(); };
    const auto settle = [&] (auto done)
    {
        EXPECT_TRUE (quorvane::test::runBlocksUntil (*plugin, done))
            << "waited for the host to read the new values; Tremolo Depth reads " << hostReads ("Tremolo Depth");
    };

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        if (plugin->getProgramName (i) == "Quarter Pulse")
            plugin->setCurrentProgram (i);
    // Only the leading digits are compared, so whatever a format prints after the number does not
    // matter.
    settle ([&] { return hostReads ("Tremolo Depth").startsWith ("80"); });
    EXPECT_EQ (hostReads ("Tremolo Sync"), "On");
    EXPECT_EQ (hostReads ("Tremolo Note"), "1/4");
    EXPECT_TRUE (hostReads ("Tremolo Depth").startsWith ("80")) << hostReads ("Tremolo Depth");

    // Kept so that it can be restored once another program has overwritten these values.
    juce::MemoryBlock quarterPulse;
    plugin->getStateInformation (quarterPulse);

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        if (plugin->getProgramName (i) == "Fast Shimmer")
            plugin->setCurrentProgram (i);
    // Sync is on in Quarter Pulse and off in Fast Shimmer, so this text has to change before the
    // wait can end.
    settle ([&] { return hostReads ("Tremolo Sync") == "Off"; });
    EXPECT_TRUE (hostReads ("Tremolo Depth").startsWith ("40")) << hostReads ("Tremolo Depth");

    // The restore has to undo the program change as the host sees it: sync from Off back to On,
    // and depth from 40 back to 80.
    plugin->setStateInformation (quarterPulse.getData(), (int) quarterPulse.getSize());
    settle ([&] { return hostReads ("Tremolo Sync") == "On"; });
    EXPECT_EQ (hostReads ("Tremolo Sync"), "On");
    EXPECT_EQ (hostReads ("Tremolo Note"), "1/4");
    EXPECT_TRUE (hostReads ("Tremolo Depth").startsWith ("80")) << hostReads ("Tremolo Depth");
    plugin->releaseResources();
}

// The format's name becomes the suffix of each test's name, so it may hold only letters, digits
// and underscores. `isVst3()` compares the same string, so renaming "VST3" here would send that
// format down the LV2 branches.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin,
                          testing::Values (Format { "VST3", QUORVANE_TEST_VST3 }, Format { "LV2", QUORVANE_TEST_LV2 }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (HostedLv2, NoteScalePointsAreInPlainUnits)
{
    const auto ttl = juce::File (QUORVANE_TEST_LV2).getChildFile ("dsp.ttl");
    ASSERT_TRUE (ttl.existsAsFile()) << ttl.getFullPathName();
    const auto text = ttl.loadFileAsString();

    // The control port of the note parameter: "1/4" is choice 5 of 0..8.
    const auto start = text.indexOf ("lv2:symbol \"tremoloNote\"");
    ASSERT_GE (start, 0);
    // The slice ends at the first closing bracket indented by a single tab, which relies on the
    // file's layout, with brackets nested inside the port indented further.
    const auto block = text.substring (start, text.indexOf (start, "\n\t]"));
    const auto point = block.fromFirstOccurrenceOf ("rdfs:label \"1/4 \" ;", false, false);
    // The value must follow its label directly. The closing quote after "1/4 " in the search keeps
    // "1/4D" and "1/4T" from matching.
    EXPECT_TRUE (point.trimStart().startsWith ("rdf:value 5 ;")) << block;
    EXPECT_TRUE (block.contains ("lv2:maximum 8"));
}

// lilv hands hosts the scale points in an order of its own; hosts that keep the file's order, and
// readers of the file, get them in value order.
TEST (HostedLv2, EveryPortsScalePointsAreInValueOrder)
{
    const auto text = juce::File (QUORVANE_TEST_LV2).getChildFile ("dsp.ttl").loadFileAsString();
    auto portsWithPoints = 0;
    for (auto start = text.indexOf ("lv2:index "); start >= 0;)
    {
        // Searching from one past the current match finds the next port. For the last port this
        // gives -1, and its slice then runs to the end of the text.
        const auto next = text.indexOf (start + 1, "lv2:index ");
        const auto port = text.substring (start, next < 0 ? text.length() : next);
        // Advanced before the `continue` below, since a port without scale points would otherwise
        // be examined forever. The -1 after the last port ends the loop.
        start = next;
        if (! port.contains ("lv2:scalePoint"))
            continue;
        ++portsWithPoints;
        std::vector<float> values;
        // The 10 skips the length of "rdf:value ", leaving the number at the front for parsing.
        for (auto at = port.indexOf ("rdf:value "); at >= 0; at = port.indexOf (at + 1, "rdf:value "))
            values.push_back (port.substring (at + 10).getFloatValue());
        // A list of fewer than two values counts as sorted whatever it holds, so the order check
        // needs at least two to mean anything.
        EXPECT_GE (values.size(), 2u) << port;
        EXPECT_TRUE (std::is_sorted (values.begin(), values.end())) << port;
    }
    // Guards against the scan passing because it found nothing to check.
    EXPECT_EQ (portsWithPoints, 5) << "speed, note, shape, balance and crossover";
}

TEST (HostedBinaries, ExportOnlyTheirFormatsEntryPoints)
{
    struct Case
    {
        juce::File binary;
        juce::StringArray entryPoints;
    };
    const juce::File vst3 (QUORVANE_TEST_VST3), lv2 (QUORVANE_TEST_LV2);
    // Both paths derive from the bundle's name: a bundle X.vst3 holds Contents/x86_64-linux/X.so,
    // and a bundle Y.lv2 holds libY.so.
    const Case cases[] {
        { vst3.getChildFile ("Contents/x86_64-linux").getChildFile (vst3.getFileNameWithoutExtension() + ".so"),
          { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { lv2.getChildFile ("lib" + lv2.getFileNameWithoutExtension() + ".so"), { "lv2_descriptor", "lv2ui_descriptor" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.binary.getFullPathName());
        juce::ChildProcess nm;
        // Lists the dynamic symbols that the binary itself defines, leaving out those it imports
        // from other libraries.
        ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", c.binary.getFullPathName() }));
        juce::StringArray exported;
        for (const auto& line : juce::StringArray::fromLines (nm.readAllProcessOutput()))
            if (line.isNotEmpty())
                exported.add (line.fromLastOccurrenceOf (" ", false, false));
        // The sort is case-sensitive, so the expected lists above must be written in that order
        // too: "lv2_descriptor" precedes "lv2ui_descriptor" because '_' sorts before 'u'.
        exported.sort (false);
        // The whole lists must match, so one extra exported symbol fails the test just as a
        // missing entry point does.
        EXPECT_EQ (exported, c.entryPoints);
    }
}
