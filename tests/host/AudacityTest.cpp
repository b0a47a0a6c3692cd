// Debian's Audacity 3.2 with the built LV2, headless, driven through its scripting pipe as a user's
// script drives it (tests/host/audacity/audacity.sh starts it): the effect loads, Audacity holds
// the twelve parameters, and it renders a factory preset and settings at both ends of every range
// exactly as the offline renderer (quorvane-render) does.

#include "TestSupport.h"
#include "host/HostTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <map>

namespace
{
/** Audacity's scripting pipe: one connection a run, a reply ending "BatchCommand finished: ..."
    and an empty line for each command. */
class ScriptPipe
{
public:
    ScriptPipe()
    {
        const auto uid = juce::String ((int) getuid());
        // The writing end opens once Audacity reads the pipe; the reading end at once.
        quorvane::test::pollUntil ([&]
        {
            out = ::open (("/tmp/audacity_script_pipe.to." + uid).toRawUTF8(), O_WRONLY | O_NONBLOCK);
            return out >= 0;
        }, 30000, [] { juce::Thread::sleep (50); });
        if (out >= 0)
            fcntl (out, F_SETFL, 0);
        in = ::open (("/tmp/audacity_script_pipe.from." + uid).toRawUTF8(), O_RDONLY | O_NONBLOCK);
    }

    ~ScriptPipe()
    {
        for (const auto fd : { in, out })
            if (fd >= 0)
                ::close (fd);
    }

    bool isOpen() const { return in >= 0 && out >= 0; }

    /** The reply, or what came before the time ran out. */
    juce::String send (const juce::String& command, int timeoutMs = 60000)
    {
        const auto line = command + "\n";
        if (::write (out, line.toRawUTF8(), line.getNumBytesAsUTF8()) < 0)
            return {};
        std::string reply;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            pollfd ready { in, POLLIN, 0 };
            char buffer[4096];
            const auto n = ::poll (&ready, 1, 100) > 0 ? ::read (in, buffer, sizeof (buffer)) : 0;
            if (n > 0)
                reply.append (buffer, (size_t) n);
            else
                juce::Thread::sleep (10); // no data, or Audacity's end not open yet
            const auto end = reply.find ("BatchCommand finished:");
            if (end != std::string::npos && reply.find ("\n\n", end) != std::string::npos)
                break;
        }
        return reply;
    }

private:
    int in = -1, out = -1;
};

bool finishedOk (const juce::String& reply) { return reply.contains ("BatchCommand finished: OK"); }

/** Audacity names an LV2's parameters by their port names, spaces as underscores. */
juce::String audacityKey (const juce::String& name) { return name.replaceCharacter (' ', '_'); }

struct Settings
{
    const char* name;
    std::map<juce::String, float> values; // parameter identifier → plain value
};

// Every range's two ends between them; IN on and POWER on in both, as the switches are no range
// to sweep. Speed, note and sync ends with depth 0 leave the LFO still, so no transport matters.
const Settings edgesLow { "Edges Low",
                          { { "tremoloOn", 1.0f },      { "tremoloSpeed", 8.0f },   { "tremoloNote", 0.0f },
                            { "tremoloSync", 0.0f },    { "tremoloDepth", 100.0f }, { "tremoloShape", 100.0f },
                            { "tremoloStereo", 100.0f }, { "tremoloBalance", -100.0f }, { "tremoloDrive", 100.0f },
                            { "tremoloCrossover", 200.0f }, { "outputGain", -12.0f }, { "masterBypass", 0.0f } } };
const Settings edgesHigh { "Edges High",
                           { { "tremoloOn", 1.0f },     { "tremoloSpeed", 0.0f },  { "tremoloNote", 8.0f },
                             { "tremoloSync", 1.0f },   { "tremoloDepth", 0.0f },  { "tremoloShape", 0.0f },
                             { "tremoloStereo", 0.0f }, { "tremoloBalance", 100.0f }, { "tremoloDrive", 0.0f },
                             { "tremoloCrossover", 2000.0f }, { "outputGain", 12.0f }, { "masterBypass", 0.0f } } };
const char* const factoryPreset = "Stereo Swirl";

/** The group of Audacity's settings file that holds the effect's settings. */
juce::String settingsGroup()
{
    return "[pluginsettings/base64\\:" + juce::Base64::toBase64 ("Effect_LV2_Quorvane Audio_" QUORVANE_PRODUCT_NAME) + "/private";
}

/** Audacity's user presets, as it keeps them in pluginsettings.cfg. */
juce::String userPresets (QuorvaneEffectsAudioProcessor& processor)
{
    juce::String text;
    for (const auto* settings : { &edgesLow, &edgesHigh })
    {
        text << settingsGroup() << "/UserPresets/" << settings->name << "]\n"
             << "Parameters=Enabled=\"1\" Free_Wheeling=\"0\"";
        for (auto* p : processor.getParameters())
        {
            const auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (p);
            text << " " << audacityKey (ranged.getName (100)) << "=\"" << settings->values.at (ranged.paramID) << "\"";
        }
        text << "\n";
    }
    return text;
}

/** The largest difference between two renders; infinite when they differ in shape. */
float difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

juce::String runRenderer (juce::StringArray args)
{
    args.insert (0, QUORVANE_RENDER);
    juce::ChildProcess render;
    if (! render.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start the renderer";
    const auto output = render.readAllProcessOutput();
    render.waitForProcessToFinish (60000);
    return render.getExitCode() == 0 ? juce::String() : output;
}
} // namespace

TEST (Audacity, LoadsTheLv2AndRendersLikeTheOfflineRenderer)
{
    const auto work = juce::File::createTempFile ("audacity");
    ASSERT_TRUE (work.createDirectory());
    QuorvaneEffectsAudioProcessor processor;

    // Two seconds of stereo noise, as 32-bit float.
    const auto input = work.getChildFile ("in.wav");
    {
        juce::AudioBuffer<float> noise (2, 96000);
        juce::Random random (23);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.6f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (input.createOutputStream().release(), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
    }
    const auto presets = work.getChildFile ("presets.cfg");
    presets.replaceWithText (userPresets (processor), false, false, "\n");

    juce::ChildProcess audacity;
    const auto script = juce::File (QUORVANE_SOURCE_DIR).getChildFile ("tests/host/audacity/audacity.sh");
    ASSERT_TRUE (audacity.start (juce::StringArray { script.getFullPathName(), QUORVANE_TEST_LV2, work.getFullPathName(),
                                                     presets.getFullPathName() },
                                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // The script's own waits bound this one: a lock, registering the plug-in, starting up.
    quorvane::test::pollUntil ([&] { return work.getChildFile ("ready").exists() || ! audacity.isRunning(); }, 280000,
                               [] { juce::Thread::sleep (100); });
    if (! work.getChildFile ("ready").exists())
    {
        work.getChildFile ("done").create();
        const auto log = audacity.readAllProcessOutput();
        audacity.waitForProcessToFinish (30000);
        if (audacity.getExitCode() == 77)
            GTEST_SKIP() << "Audacity is not installed (apt-get install audacity): " << log;
        FAIL() << "Audacity did not start: " << log;
    }

    struct Render
    {
        juce::String preset;    // as Audacity's scripting names it
        juce::StringArray args; // the same for the offline renderer
    };
    std::vector<Render> renders { { juce::String ("Factory Preset:") + factoryPreset, { "--preset", factoryPreset } } };
    for (const auto* settings : { &edgesLow, &edgesHigh })
    {
        juce::StringArray args;
        for (const auto& [id, value] : settings->values)
            args.addArray ({ "--set", id + "=" + juce::String (value) });
        renders.push_back ({ juce::String ("User Preset:") + settings->name, args });
    }

    {
        ScriptPipe pipe;
        ASSERT_TRUE (pipe.isOpen());
        EXPECT_TRUE (pipe.send ("GetInfo: Type=Commands Format=JSON").contains ("\"id\":\"QuorvaneHarmonicTremolo\""))
            << "the effect is listed";
        for (size_t r = 0; r < renders.size(); ++r)
        {
            const auto out = work.getChildFile ("audacity-" + juce::String ((int) r) + ".wav");
            for (const auto& command : { juce::String ("SelectAll:"), juce::String ("RemoveTracks:"),
                                         "Import2: Filename=\"" + input.getFullPathName() + "\"", juce::String ("SelectAll:"),
                                         "QuorvaneHarmonicTremolo: Use_Preset=\"" + renders[r].preset + "\"",
                                         "Export2: Filename=\"" + out.getFullPathName() + "\" NumChannels=2" })
            {
                const auto reply = pipe.send (command);
                ASSERT_TRUE (finishedOk (reply)) << command << "\n" << reply;
            }
        }
    }
    work.getChildFile ("done").create();
    audacity.waitForProcessToFinish (60000);

    for (size_t r = 0; r < renders.size(); ++r)
    {
        SCOPED_TRACE (renders[r].preset);
        const auto reference = work.getChildFile ("renderer-" + juce::String ((int) r) + ".wav");
        juce::StringArray args { input.getFullPathName(), reference.getFullPathName() };
        args.addArray (renders[r].args);
        ASSERT_EQ (runRenderer (args), "");

        const auto audacityOut = quorvane::test::readWav (work.getChildFile ("audacity-" + juce::String ((int) r) + ".wav"));
        const auto rendererOut = quorvane::test::readWav (reference);
        ASSERT_TRUE (audacityOut != nullptr && rendererOut != nullptr);
        const auto worst = difference (*audacityOut, *rendererOut);
        std::cout << "[ Audacity ] " << renders[r].preset << ": largest difference from quorvane-render " << worst
                  << " (output peak " << rendererOut->getMagnitude (0, rendererOut->getNumSamples()) << ")\n";
        // Audacity keeps and exports 32-bit float here, so there is no dither to allow for.
        EXPECT_LT (worst, 1.0e-6f);
    }

    // Audacity's own record of the effect's parameters, written from the ports it found: the
    // twelve by name with the processor's defaults, beside the host's Enabled and Free Wheeling.
    const auto settingsFile = work.getChildFile ("home/.config/audacity/pluginsettings.cfg").loadFileAsString();
    const auto defaults = settingsFile.fromFirstOccurrenceOf (settingsGroup() + "/FactoryDefaults]\nParameters=", false, false)
                              .upToFirstOccurrenceOf ("\n", false, false);
    juce::StringPairArray listed;
    for (const auto& pair : juce::StringArray::fromTokens (defaults, " ", "\""))
        listed.set (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false).unquoted());
    EXPECT_EQ (listed.size(), 14) << defaults;
    for (auto* p : processor.getParameters())
    {
        const auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto key = audacityKey (ranged.getName (100));
        ASSERT_TRUE (listed.containsKey (key)) << key << " in " << defaults;
        EXPECT_FLOAT_EQ (listed[key].getFloatValue(), ranged.convertFrom0to1 (ranged.getDefaultValue())) << key;
    }

    if (! HasFailure())
        work.deleteRecursively();
    else
        std::cout << "Audacity's files and the renders are left in " << work.getFullPathName() << "\n";
}
