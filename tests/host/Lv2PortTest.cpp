// What an LV2 host reads and sets through the plug-in's ports, in a bare lilv host
// (quorvane_lv2_probe) that talks to it as DAWs do: control ports, presets and states restored
// with or without their port values, the host's enabled port, and the plug-in's own UI writing
// to the host. The probe reports what the host holds beside what the plug-in's state says runs.

#include "TestSupport.h"
#include "editor/PluginEditor.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

namespace
{
struct Value
{
    float host, runs;
};

struct ProbeRun
{
    juce::String output;
    int exitCode = -1;
    std::map<juce::String, std::map<juce::String, Value>> reports; // phase → port symbol → values
};

ProbeRun runProbe (const juce::String& script, const char* optionForm = "int32")
{
    const juce::TemporaryFile scriptFile;
    scriptFile.getFile().replaceWithText (script, false, false, "\n");

    ProbeRun run;
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { "sh", "-c", "exec \"$0\" \"$1\" \"$2\" < \"$3\" 2>&1", QUORVANE_LV2_PROBE,
                                           QUORVANE_TEST_LV2, optionForm, scriptFile.getFile().getFullPathName() }))
        return run;
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    run.exitCode = (int) child.getExitCode();

    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        if (words.size() == 4 && words[0] != "port" && words[0] != "point")
            run.reports[words[0]][words[1]] = { words[2].getFloatValue(), words[3].getFloatValue() };
    }
    return run;
}

/** One value the probe must report; a NaN leaves that side unchecked. */
struct Expected
{
    const char* phase;
    const char* symbol;
    float host, runs;
};

void check (const ProbeRun& run, std::initializer_list<Expected> expected)
{
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (juce::String (e.phase) + " " + e.symbol);
        const auto phase = run.reports.find (e.phase);
        ASSERT_NE (phase, run.reports.end()) << run.output;
        const auto value = phase->second.find (e.symbol);
        ASSERT_NE (value, phase->second.end()) << run.output;
        if (! std::isnan (e.host))
        {
            EXPECT_FLOAT_EQ (value->second.host, e.host) << "what the host holds";
        }
        if (! std::isnan (e.runs))
        {
            EXPECT_FLOAT_EQ (value->second.runs, e.runs) << "what the plug-in runs";
        }
    }
}

constexpr auto any = std::numeric_limits<float>::quiet_NaN();

/** Where the probe clicks the plug-in's UI for a control: the control's centre as fractions of
    the editor's width and height, which are the same at any size of the face. */
juce::String spotOf (const char* control)
{
    QuorvaneEffectsAudioProcessor processor;
    QuorvaneEffectsAudioProcessorEditor editor (processor);
    juce::Component* c = editor.findSwitch (control);
    if (c == nullptr)
        c = editor.findKnob (control);
    if (c == nullptr && juce::String (control) == "tremoloOn" && ! editor.getInButtons().empty())
        c = editor.getInButtons().front().get();
    if (c == nullptr)
        return "nowhere";
    const auto centre = editor.getLocalArea (c, c->getLocalBounds().toFloat()).getCentre();
    return juce::String (centre.x / (float) editor.getWidth(), 4) + " " + juce::String (centre.y / (float) editor.getHeight(), 4);
}
/** The processor run directly over interleaved stereo `input` in blocks of `block` frames (the
    last one shorter), prepared for that block; `beforeBlock` is told each block's first frame. */
std::vector<float> runDirectly (QuorvaneEffectsAudioProcessor& processor, const std::vector<float>& input, int block,
                                const std::function<void (int)>& beforeBlock = {})
{
    const auto frames = (int) input.size() / 2;
    processor.setRateAndBufferSizeDetails (48000.0, block);
    processor.prepareToPlay (48000.0, block);
    std::vector<float> output (input.size());
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += block)
    {
        const auto n = std::min (block, frames - start);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, input[(size_t) (start + i) * 2 + (size_t) ch]);
        if (beforeBlock)
            beforeBlock (start);
        processor.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                output[(size_t) (start + i) * 2 + (size_t) ch] = buffer.getSample (ch, i);
    }
    return output;
}

/** Interleaved stereo noise, and a file holding it for the probe to render. */
struct StereoNoise
{
    StereoNoise (int frames, int seed) : samples ((size_t) frames * 2)
    {
        juce::Random random (seed);
        for (auto& sample : samples)
            sample = random.nextFloat() - 0.5f;
        file.getFile().replaceWithData (samples.data(), samples.size() * sizeof (float));
    }

    std::vector<float> samples;
    const juce::TemporaryFile file;
};

/** The floats the probe rendered into `file` (none when it wrote nothing readable). */
std::vector<float> renderedInto (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    std::vector<float> samples (data.getSize() / sizeof (float));
    std::memcpy (samples.data(), data.getData(), samples.size() * sizeof (float));
    return samples;
}
} // namespace

// Audacity passes the block length as an 8-byte atom:Int; other hosts use 4 bytes or atom:Long.
TEST (Lv2Ports, InstantiateWithEachFormOfTheBlockLength)
{
    for (const auto* form : { "int32", "int64", "long" })
    {
        SCOPED_TRACE (form);
        const auto run = runProbe ("block 2\nreport start\n", form);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_EQ (run.reports.count ("start"), 1u) << run.output;
        // The ports' declared defaults are what a fresh plug-in runs.
        EXPECT_EQ (run.reports.at ("start").size(), 13u); // the twelve and "enabled"
        for (const auto& [symbol, value] : run.reports.at ("start"))
            EXPECT_FLOAT_EQ (value.host, value.runs) << symbol;
    }
}

TEST (Lv2Ports, DescribeTheParametersAsTheProcessorHasThem)
{
    const auto run = runProbe ("describe\n");
    ASSERT_EQ (run.exitCode, 0) << run.output;

    std::map<juce::String, juce::StringArray> ports, properties, units;
    std::map<juce::String, std::map<float, juce::String>> points;
    juce::StringArray types;
    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        auto words = juce::StringArray::fromTokens (line, " ", "");
        if (words.size() == 2 && words[0] == "type")
            types.add (words[1]);
        else if (words.size() >= 5 && words[0] == "unit")
            units[words[1]] = words;
        else if (words.size() >= 7 && words[0] == "port")
            ports[words[2]] = words;
        else if (words.size() == 3 && words[0] == "property")
            properties[words[1]].add (words[2].fromLastOccurrenceOf ("#", false, false));
        else if (words.size() >= 4 && words[0] == "point")
            points[words[1]][words[2].getFloatValue()] = line.fromFirstOccurrenceOf (words[2] + " ", false, false);
    }

    QuorvaneEffectsAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 12);
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        SCOPED_TRACE (p.paramID);
        ASSERT_EQ (ports.count (p.paramID), 1u) << run.output;
        const auto& port = ports[p.paramID];
        EXPECT_EQ (port[1].getIntValue(), 9 + i) << "after the framework's nine ports, in host order";
        EXPECT_FLOAT_EQ (port[3].getFloatValue(), p.getNormalisableRange().start);
        EXPECT_FLOAT_EQ (port[4].getFloatValue(), p.getNormalisableRange().end);
        EXPECT_FLOAT_EQ (port[5].getFloatValue(), p.convertFrom0to1 (p.getDefaultValue()));
        EXPECT_EQ (port.joinIntoString (" ", 6), p.getName (100));
        EXPECT_EQ (properties[p.paramID].contains ("toggled"), p.isBoolean());
        EXPECT_EQ (properties[p.paramID].contains ("enumeration"), p.paramID == "tremoloNote");
        // Hosts offer their own bypass (the enabled port, which drives POWER), not POWER's port too.
        EXPECT_EQ (properties[p.paramID].contains ("notOnGUI"), p.paramID == "masterBypass");

        // Every scale point carries the text the plug-in prints at its value (a space after it
        // where another label extends it with a letter, which Ardour would take for the same).
        for (const auto& [value, label] : points[p.paramID])
            EXPECT_EQ (label.trimEnd(), p.getText (p.convertTo0to1 (value), 100)) << value;
    }

    // Hosts offer whole numbers only where the parameter holds only those, and a logarithmic
    // slider for the crossover.
    for (const auto* id : { "tremoloNote", "tremoloDepth", "tremoloBalance", "tremoloCrossover" })
        EXPECT_TRUE (properties[id].contains ("integer")) << id;
    for (const auto* id : { "tremoloSpeed", "outputGain" })
        EXPECT_FALSE (properties[id].contains ("integer")) << id;
    EXPECT_TRUE (properties["tremoloCrossover"].contains ("logarithmic"));

    EXPECT_EQ (points["tremoloNote"].size(), 9u);
    EXPECT_EQ (points["tremoloNote"][2.0f], "1/8 ") << "beside 1/8D and 1/8T";
    EXPECT_EQ (points["tremoloNote"][5.0f], "1/4 ") << "beside 1/4D and 1/4T";
    EXPECT_EQ (points["tremoloNote"][4.0f], "1/8D");
    EXPECT_EQ (points["tremoloNote"][0.0f], "1/16");
    EXPECT_EQ (points["tremoloSpeed"].size(), 9u) << "the nine rates the faceplate prints";
    EXPECT_EQ (points["tremoloShape"], (std::map<float, juce::String> { { 0.0f, "Sine" }, { 50.0f, "Triangle" }, { 100.0f, "Square" } }));
    EXPECT_TRUE (points["tremoloDepth"].empty()) << "a plain number needs no label";

    // Hosts file it as a modulator, as they do the VST3 ("Fx|Modulation").
    EXPECT_TRUE (types.contains ("http://lv2plug.in/ns/lv2core#Plugin")) << run.output;
    EXPECT_TRUE (types.contains ("http://lv2plug.in/ns/lv2core#ModulatorPlugin")) << run.output;

    // The speed is a position on the table of rates its scale points name: hosts print it as a
    // step, never as a bare number or in Hz; the others keep their units.
    ASSERT_EQ (units.count ("tremoloSpeed"), 1u) << run.output;
    EXPECT_EQ (units["tremoloSpeed"].joinIntoString (" ", 2), "step step step %.2f");
    EXPECT_TRUE (units["tremoloDepth"][3].endsWith ("#pc"));
    EXPECT_TRUE (units["tremoloCrossover"][3].endsWith ("#hz"));
    for (const auto* id : { "tremoloNote", "tremoloShape", "tremoloBalance", "tremoloOn" })
        EXPECT_EQ (units.count (id), 0u) << id;
}

TEST (Lv2Ports, HostSettingsRunSnappedToLegalValues)
{
    check (runProbe ("set tremoloDepth 41\nset tremoloNote 5\nset tremoloCrossover 1234.4\nset outputGain 3.14\n"
                     "block 3\nreport set\n"),
           { { "set", "tremoloDepth", 41.0f, 41.0f },
             { "set", "tremoloNote", 5.0f, 5.0f },
             { "set", "tremoloCrossover", any, 1234.0f },
             { "set", "outputGain", any, 3.1f } });
}

// Presets carry port values, for hosts that restore only those, and leave IN and POWER alone.
TEST (Lv2Ports, FactoryPresetsSetThePortsAndLeaveTheSwitches)
{
    check (runProbe ("set tremoloDepth 41\nset tremoloDrive 30\nblock 3\n"
                     "preset Quarter Pulse\nblock 5\nreport quarter\n"
                     "set enabled 0\nblock 10\npreset Fast Shimmer\nblock 5\nreport powerOff\n"),
           { { "quarter", "tremoloSync", 1.0f, 1.0f },
             { "quarter", "tremoloNote", 5.0f, 5.0f },
             { "quarter", "tremoloDepth", 80.0f, 80.0f },
             { "quarter", "tremoloDrive", 0.0f, 0.0f },
             { "powerOff", "tremoloDepth", 40.0f, 40.0f },
             { "powerOff", "tremoloSpeed", 7.0f, 7.0f },
             { "powerOff", "masterBypass", any, 1.0f },
             { "powerOff", "tremoloOn", any, 0.0f },
             { "powerOff", "enabled", 0.0f, 0.0f } });
}

// The host's bypass is POWER: IN follows it, the saved state records it, and ports the host
// leaves alone (its IN and Bypass controls, which it has not heard from) never move it back.
TEST (Lv2Ports, TheHostsEnabledPortDrivesPower)
{
    check (runProbe ("set enabled 0\nblock 10\nreport off\nblock 10\nreport stays\n"
                     "set enabled 1\nblock 10\nreport on\n"
                     "set tremoloOn 0\nblock 10\nreport inOff\n"),
           { { "off", "masterBypass", 0.0f, 1.0f },
             { "off", "tremoloOn", 1.0f, 0.0f },
             { "off", "enabled", 0.0f, 0.0f },
             { "stays", "masterBypass", any, 1.0f },
             { "stays", "tremoloOn", any, 0.0f },
             { "on", "masterBypass", any, 0.0f },
             { "on", "tremoloOn", any, 1.0f },
             { "inOff", "masterBypass", any, 1.0f },
             { "inOff", "enabled", any, 0.0f } });
}

// A restored state runs whatever the host's ports hold (as in a session saved before the ports
// existed, whose ports the host fills with defaults); afterwards a port the host moves wins.
TEST (Lv2Ports, ARestoredStateWinsOverThePortsUntilTheHostMovesOne)
{
    check (runProbe ("set tremoloDepth 41\nset tremoloNote 7\nblock 3\nsave edited\n"
                     "set tremoloDepth 60\nset tremoloNote 2\nset tremoloSync 1\nblock 3\n"
                     "restore edited state\nblock 5\nreport stateOnly\n"
                     "set tremoloDepth 70\nblock 3\nreport moved\n"
                     "restore edited\nblock 5\nreport withPorts\n"),
           { { "stateOnly", "tremoloDepth", 60.0f, 41.0f },
             { "stateOnly", "tremoloNote", 2.0f, 7.0f },
             { "stateOnly", "tremoloSync", 1.0f, 0.0f },
             { "moved", "tremoloDepth", 70.0f, 70.0f },
             { "moved", "tremoloNote", any, 7.0f },
             { "withPorts", "tremoloDepth", 41.0f, 41.0f },
             { "withPorts", "tremoloNote", 7.0f, 7.0f } });
}

// With the editor open, every change the plug-in makes by itself reaches the host's controls.
TEST (Lv2Ports, TheEditorWritesThePluginsOwnChangesToTheHost)
{
    const auto run = runProbe ("set tremoloDepth 41\nblock 3\nsave edited\neditor\nblock 3\n"
                               "set enabled 0\nblock 10\nreport mirror\n"
                               "preset Deep Swell state\nblock 10\nreport program\n"
                               "restore edited state\nblock 10\nreport restore\n");
    check (run, { { "mirror", "tremoloOn", 0.0f, 0.0f }, { "mirror", "masterBypass", 1.0f, 1.0f } });
    for (const auto* phase : { "mirror", "program", "restore" })
    {
        ASSERT_EQ (run.reports.count (phase), 1u) << run.output;
        for (const auto& [symbol, value] : run.reports.at (phase))
            EXPECT_FLOAT_EQ (value.host, value.runs) << phase << " " << symbol;
    }
    check (run, { { "program", "tremoloDepth", 90.0f, 90.0f }, { "restore", "tremoloDepth", 41.0f, 41.0f } });
}

// Some hosts (Audacity) write their settings after activating the plug-in, just before its first
// block: that block runs them as the processor prepared with them does, not ramping to them.
TEST (Lv2Ports, SettingsWrittenBeforeTheFirstBlockRunFromItsFirstSample)
{
    const std::pair<const char*, float> settings[] { { "tremoloCrossover", 200.0f }, { "tremoloDrive", 100.0f },
                                                     { "tremoloBalance", -100.0f },  { "tremoloDepth", 100.0f },
                                                     { "tremoloSpeed", 8.0f },       { "outputGain", -12.0f } };
    constexpr int block = 256, frames = 96 * block; // the probe's block

    const StereoNoise input (frames, 7);
    const juce::TemporaryFile out;
    juce::String script;
    for (const auto& [id, value] : settings)
        script << "set " << id << " " << value << "\n";
    script << "render " << input.file.getFile().getFullPathName() << " " << out.getFile().getFullPathName() << "\n";
    const auto run = runProbe (script);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lv2 = renderedInto (out.getFile());
    ASSERT_EQ (lv2.size(), input.samples.size());

    QuorvaneEffectsAudioProcessor processor;
    for (const auto& [id, value] : settings)
        quorvane::test::setPlain (processor, id, value);
    const auto expected = runDirectly (processor, input.samples, block);
    float worst = 0.0f;
    for (size_t k = 0; k < lv2.size(); ++k)
        worst = std::max (worst, std::abs (expected[k] - lv2[k]));
    EXPECT_LT (worst, 1.0e-6f);
}

// With the editor open, the host delivers the editor's writes to the ports when it can, which
// under load is periods later: by then the editor may have set the value again. Quick toggles
// of POWER and IN, and a knob turned and back, end where the editor left them, in what runs,
// in the host's port and in the saved state; a host change afterwards still wins. (The probe
// clicks through the X server, so tests/CMakeLists.txt runs these on their own.)
TEST (Lv2EditorPointer, TheLastChangeWinsHoweverLateTheHostDeliversTheEditorsWrites)
{
    struct Case
    {
        const char* name;
        const char* symbol;
        const char* script; // $T toggles the switch; the writes wait in the probe as it says
        float before, after;
    };
    const Case cases[] {
        // Both writes arrive after the second toggle, in order.
        { "POWER twice, both writes held", "masterBypass", "uihold\n$T\nblock 2\n$T\nblock 2\nuirelease\n", 0.0f, 0.0f },
        // The first write arrives between the second toggle and the third.
        { "POWER three times, the first write after the second",
          "masterBypass", "uihold\n$T\nblock 2\n$T\nblock 2\nuirelease\nblock 6\n$T\nblock 2\n", 0.0f, 1.0f },
        // Each write arrives 5 blocks late, after the next toggle.
        { "IN twice, each write late", "tremoloOn", "uidelay 5\n$T\nblock 4\n$T\nblock 4\n", 1.0f, 1.0f },
        { "IN three times, each write late", "tremoloOn", "uidelay 5\n$T\nblock 4\n$T\nblock 4\n$T\nblock 4\n", 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto toggle = juce::String ("toggle ") + c.symbol + " " + spotOf (c.symbol);
        const auto run = runProbe ("editor\nsettle\nreport start\n" + juce::String (c.script).replace ("$T", toggle)
                                   + "settle\nreport end\n");
        check (run, { { "start", c.symbol, c.before, c.before }, { "end", c.symbol, c.after, c.after } });
        if (run.reports.count ("end") == 0)
            continue;
        // The IN/POWER mirror leaves the two opposite, and every port holds what runs.
        check (run, { { "end", "masterBypass", 1.0f - run.reports.at ("end").at ("tremoloOn").runs, any } });
        for (const auto& [symbol, value] : run.reports.at ("end"))
            EXPECT_FLOAT_EQ (value.host, value.runs) << symbol;
    }

    const auto run = runProbe ("editor\nsettle\nreport start\nuihold\ndrag tremoloDepth " + spotOf ("tremoloDepth")
                               + " 0.08 3\nreport turned\nuirelease\nsettle\nreport back\n"
                                 "set tremoloDepth 70\nsettle\nreport host\n");
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto start = run.reports.at ("start").at ("tremoloDepth").runs;
    check (run, { { "turned", "tremoloDepth", start, start }, // the writes are still held
                  { "back", "tremoloDepth", start, start },
                  { "host", "tremoloDepth", 70.0f, 70.0f } });
}

// Some hosts write a state's port values back only after activating the instance: the restored
// values run all the same (here the host's depth port lags what runs, as a program left it, when
// the state is saved), and a port the host moves afterwards still wins.
TEST (Lv2Ports, AStateRestoredBeforeActivationWinsOverItsPortValuesWrittenAfter)
{
    check (runProbe ("set tremoloDepth 60\nblock 3\npreset Deep Swell state\nblock 5\nsave swell\n"
                     "set tremoloDepth 30\nblock 3\nreport before\n"
                     "restore swell late\nblock 5\nreport restored\n"
                     "set tremoloDepth 70\nblock 3\nreport moved\n"),
           { { "before", "tremoloDepth", 30.0f, 30.0f },
             { "restored", "tremoloDepth", 60.0f, 90.0f },
             { "moved", "tremoloDepth", 70.0f, 70.0f } });
}

// A host that offers the map and nothing else (no options, so no block-length bound), knows only
// audio and control ports and leaves the atom ports unconnected, at any block length it likes:
// the plug-in runs as the processor run directly does, with settings written to its control
// ports or a factory preset restored by its URI. 8192 frames is longer than the 4096 the plug-in
// prepares for without a bound, so such blocks run in slices.
TEST (Lv2Ports, AHostOfferingOnlyTheMapRunsAnyBlockLengthAsTheProcessorDoes)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings; // written to the control ports
        int program;                                         // a factory preset by its URI, or -1
    };
    const Case cases[] {
        { "ports",
          { { "tremoloDepth", 100.0f }, { "tremoloSpeed", 6.0f }, { "tremoloShape", 50.0f }, { "tremoloDrive", 40.0f },
            { "tremoloBalance", 30.0f }, { "outputGain", -3.0f } },
          -1 },
        { "tempo-synced preset, no transport", {}, 6 }, // Quarter Pulse runs free
        { "preset", {}, 3 },                            // Fast Shimmer
    };
    constexpr int frames = 3 * 8192 + 123;

    const StereoNoise noise (frames, 11);
    const auto& input = noise.samples;
    const juce::TemporaryFile out;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuorvaneEffectsAudioProcessor processor;
        if (c.program >= 0)
            processor.setCurrentProgram (c.program);
        for (const auto& [id, value] : c.settings)
            quorvane::test::setPlain (processor, id, value);
        const auto expected = runDirectly (processor, input, 512);

        juce::String setup;
        if (c.program >= 0)
            setup << "preset https://quorvane.audio/plugins/harmonic-tremolo:preset" << (c.program + 1) << "\n";
        for (const auto& [id, value] : c.settings)
            setup << "set " << id << " " << value << "\n";

        for (const auto blockLength : { 1, 37, 256, 4096, 8192 })
        {
            SCOPED_TRACE (blockLength);
            const auto run = runProbe (setup + "render " + noise.file.getFile().getFullPathName() + " "
                                           + out.getFile().getFullPathName() + " " + juce::String (blockLength) + "\n",
                                       "bare");
            ASSERT_EQ (run.exitCode, 0) << run.output;
            const auto lv2 = renderedInto (out.getFile());
            ASSERT_EQ (lv2.size(), input.size());

            float worst = 0.0f, peak = 0.0f, changed = 0.0f;
            for (int i = 0; i < frames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto k = (size_t) i * 2 + (size_t) ch;
                    worst = std::max (worst, std::abs (expected[k] - lv2[k]));
                    peak = std::max (peak, std::abs (lv2[k]));
                    changed = std::max (changed, std::abs (lv2[k] - input[k]));
                }
            std::cout << "[ bare LV2 ] " << c.name << ", blocks of " << blockLength << ": max difference " << worst
                      << " (output peak " << peak << ")\n";
            EXPECT_LT (worst, 1.0e-6f);
            EXPECT_GT (peak, 0.1f);
            EXPECT_GT (changed, 0.05f) << "the tremolo works on the signal";
        }
    }
}

// A tempo-synced program keeps time with the host's transport at any block length: blocks longer
// than the bound the host announced (256 frames) run in slices, each at its own position moved on
// from the one the host sent with the block.
TEST (Lv2Ports, LongBlocksKeepTimeWithTheHostsTransport)
{
    class Rolling final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            info.setTimeInSamples (sample);
            info.setPpqPosition ((double) sample / 48000.0 * bpm / 60.0);
            return info;
        }
        double bpm = 90.0;
        int64_t sample = 0;
    };
    constexpr int frames = 4 * 8192 + 123, program = 6; // Quarter Pulse: SYNC on, 1/4

    const StereoNoise noise (frames, 5);
    const auto& input = noise.samples;
    const juce::TemporaryFile out;

    QuorvaneEffectsAudioProcessor processor;
    processor.setCurrentProgram (program);
    Rolling playHead;
    processor.setPlayHead (&playHead);
    const auto expected = runDirectly (processor, input, 256, [&] (int start) { playHead.sample = start; });

    for (const auto blockLength : { 37, 256, 8192 })
    {
        SCOPED_TRACE (blockLength);
        const auto run = runProbe ("preset Quarter Pulse\ntransport " + juce::String (playHead.bpm) + "\nrender "
                                   + noise.file.getFile().getFullPathName() + " " + out.getFile().getFullPathName() + " "
                                   + juce::String (blockLength) + "\n");
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto lv2 = renderedInto (out.getFile());
        ASSERT_EQ (lv2.size(), input.size());
        float worst = 0.0f;
        for (size_t k = 0; k < input.size(); ++k)
            worst = std::max (worst, std::abs (expected[k] - lv2[k]));
        std::cout << "[ LV2      ] transport at " << playHead.bpm << " bpm, blocks of " << blockLength
                  << ": max difference " << worst << "\n";
        EXPECT_LT (worst, 1.0e-6f);
    }
}

// The host's enabled and POWER disagree when the musician turns POWER at the faceplate while the
// host holds enabled the other way: the musician's action runs until the host changes enabled
// again; the editor tells the host, which shows it if it takes the write. A session reopened
// (the host's enabled elsewhere, the state restored, then the saved port values written back
// after activation, as some hosts do) runs what was saved. An automation lane on the POWER port
// itself (hidden from generic controls, kept for sessions) still moves POWER.
TEST (Lv2EditorPointer, WhenTheHostsEnabledAndPowerDisagreeTheLatestActionWins)
{
    struct Case
    {
        const char* name;
        const char* script; // $P clicks POWER; $R saves and reopens; then the host moves enabled
        float clickedHost, clickedRuns;   // enabled, as the host holds it and as it runs
        float restoredHost, restoredRuns; // after the reopening
        float hostHost, hostRuns;         // once the host has changed enabled again
    };
    const Case cases[] {
        { "POWER on while the host holds enabled 0, the host takes the editor's write",
          "set enabled 0\nblock 10\n$P\nsettle\nblock 2\nreport clicked\n$R set enabled 0\nblock 10\nreport host\n",
          1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f },
        { "POWER on while the host holds enabled 0 and keeps its own control",
          "uiignore enabled\nset enabled 0\nblock 10\n$P\nblock 100\nreport clicked\n$R "
          "set enabled 1\nblock 5\nset enabled 0\nblock 10\nreport host\n",
          0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f },
        { "POWER off while the host holds enabled 1 and keeps its own control",
          "uiignore enabled\n$P\nblock 100\nreport clicked\n$R "
          "set enabled 0\nblock 5\nset enabled 1\nblock 10\nreport host\n",
          1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
        { "an automation lane on the POWER port turns POWER off",
          "set masterBypass 1\nblock 10\nsettle\nblock 2\nreport clicked\n$R set enabled 1\nblock 10\nreport host\n",
          0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f },
    };
    const auto power = juce::String ("toggle masterBypass ") + spotOf ("masterBypass");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reopening: the host's enabled starts at the other value (moving POWER with it), and the
        // saved one is written back after the restore and activation.
        const auto reopen = juce::String ("save s\nset enabled ") + (c.clickedHost >= 0.5f ? "0" : "1")
                            + "\nblock 5\nrestore s late\nblock 10\nreport restored\n";
        const auto run = runProbe ("editor\nsettle\n" + juce::String (c.script).replace ("$P", power).replace ("$R ", reopen));
        check (run, { { "clicked", "enabled", c.clickedHost, c.clickedRuns },
                      { "clicked", "masterBypass", any, 1.0f - c.clickedRuns },
                      { "restored", "enabled", c.restoredHost, c.restoredRuns },
                      { "host", "enabled", c.hostHost, c.hostRuns },
                      { "host", "masterBypass", any, 1.0f - c.hostRuns } });
    }
}
