/*
 * Checks the offline renderer from its command line to its output: reading arguments, applying
 * settings and presets, rendering, reporting failures and drawing the plot. The tests that render
 * files share a fixture that gives each its own temporary folder; they write an input there, run
 * the renderer on it and look at what it leaves. The central test also plays the decoded input
 * through a processor in memory, with its own transport, and demands identical samples. The
 * settings and band-gain tests work on a processor directly, without audio files.
 */
#include "TestSupport.h"
#include "state/Parameters.h"
#include "tools/Render.h"

#include <random>

namespace render = quorvane::render;
namespace ids = quorvane::params;
using quorvane::test::plain;
using quorvane::test::setPlain;

namespace
{
/** A transport written here from the host's point of view, independent of the renderer's. */
struct HostClock final : juce::AudioPlayHead
{
    HostClock (double b, double r) : bpm (b), rate (r) {}
    // The position in quarter notes comes from the sample count: at 44.1 kHz and 93 BPM, 44100
    // samples are one second, or 1.55 quarter notes.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition ((double) at / rate * bpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }
    double bpm, rate;
    // First sample of the block about to be processed; the loop that feeds the processor moves it
    // on, getPosition() only reads it.
    juce::int64 at = 0;
};

// The seed is fixed, so every call with the same arguments gives the same signal. The generator
// runs on from channel to channel, so the channels carry different noise and swapped ones would
// show. Noise up to 0.3 plus a tone of 0.4 stays below full scale, so the 24-bit input does not
// clip.
juce::AudioBuffer<float> noisyTone (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> audio (channels, samples);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            audio.setSample (ch, i, noise (rng) + 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * i / rate));
    return audio;
}

/** 32-bit float WAV, or 24-bit AIFF for a .aiff name. */
void writeInput (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // juce::FileOutputStream appends to a file that already exists, so an old one has to go first.
    file.deleteFile();
    const auto aiff = file.hasFileExtension ("aiff");
    std::unique_ptr<juce::AudioFormat> format (aiff ? (juce::AudioFormat*) new juce::AiffAudioFormat()
                                                    : new juce::WavAudioFormat());
    // The writer takes over the stream and completes the header when it is destroyed, so the file
    // is ready to read only after this function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), aiff ? 24 : 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

struct Loaded
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    bool isFloat = false;
};

// A file that cannot be opened gives the default result, with no channels and a rate of 0, so a
// caller's checks on rate or size fail instead of crashing.
Loaded readAudio (const juce::File& file)
{
    Loaded result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return result;
    result.rate = reader->sampleRate;
    result.isFloat = reader->usesFloatingPointData && reader->bitsPerSample == 32;
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    return result;
}

// Compares exactly, with no tolerance. Buffers of different shape give -1, which fails both a
// check for 0 and a check for more than 0, so a missing channel cannot pass as a difference in
// sound.
int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return -1;
    int differences = 0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differences += a.getSample (ch, i) != b.getSample (ch, i) ? 1 : 0;
    return differences;
}

class RenderTest : public ::testing::Test
{
protected:
    // Only picks an unused name; SetUp() makes a folder of it. It must stay above folder, which is
    // initialised from it.
    juce::TemporaryFile folderHolder { juce::String(), juce::TemporaryFile::useHiddenFile };
    juce::File folder = folderHolder.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    // juce::TemporaryFile cannot remove a folder that still has files in it, so that is done here.
    void TearDown() override { folder.deleteRecursively(); }

    render::Options options (const juce::String& in = "in.wav", const juce::String& out = "out.wav")
    {
        render::Options o;
        o.input = folder.getChildFile (in);
        o.output = folder.getChildFile (out);
        return o;
    }
};

//==============================================================================
struct BitExactCase
{
    const char* what;
    const char* inputName; ///< .wav: 32-bit float; .aiff: 24-bit
    int channels;
    double rate;
    int blockSize;
    double bpm;
    int factoryIndex; ///< -1: none
    // Names the same preset as factoryIndex: the renderer looks it up by name, the in-memory run
    // by index, so the two have to be changed together.
    const char* presetName;
    std::vector<const char*> settings;
    std::vector<std::pair<const char*, float>> plainValues; ///< the same settings, for the in-memory run
};

// Bit-exact equality needs the same block size, channel layout and tempo on both sides, and the
// same order of preset first, then settings. The rows vary these conditions along with the sample
// rate.
TEST_F (RenderTest, RenderedFileEqualsTheProcessorRunInMemory)
{
    const std::vector<BitExactCase> cases {
        { "defaults, stereo 48 kHz", "in.wav", 2, 48000.0, 512, 0.0, -1, "", {}, {} },
        { "synced preset at 93 BPM, odd block, 44.1 kHz AIFF", "in.aiff", 2, 44100.0, 100, 93.0, 7, "EIGHTH chop",
          { "tremoloStereo=100" }, { { ids::tremoloStereo, 100.0f } } },
        { "mono 192 kHz, synced, small blocks", "in.wav", 1, 192000.0, 64, 120.0, 6, "quarter pulse", {}, {} },
        { "stereo 22.05 kHz, drive and crossover, one-sample blocks", "in.wav", 2, 22050.0, 1, 0.0, 3, "Fast Shimmer",
          { "tremoloDrive=80", "tremoloCrossover=1500", "tremoloBalance=-40" },
          { { ids::tremoloDrive, 80.0f }, { ids::tremoloCrossover, 1500.0f }, { ids::tremoloBalance, -40.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Three quarters of a second need not fill the last block: 44100 Hz gives 33075 samples,
        // or 330 blocks of 100 and one of 75.
        const auto samples = (int) (c.rate * 0.75);
        auto o = options (c.inputName);
        writeInput (o.input, noisyTone (c.channels, samples, c.rate), c.rate);
        const auto input = readAudio (o.input).audio; // as decoded, which is what the renderer gets
        o.preset = c.presetName;
        o.blockSize = c.blockSize;
        o.bpm = c.bpm;
        for (const auto* s : c.settings)
            o.settings.add (s);

        const auto report = render::run (o);
        ASSERT_TRUE (report.ok()) << report.reason;
        const auto rendered = readAudio (o.output);
        EXPECT_TRUE (rendered.isFloat);
        EXPECT_EQ (rendered.rate, c.rate);

        auto inMemory = [&] (bool withTransport)
        {
            QuorvaneEffectsAudioProcessor p;
            if (c.factoryIndex >= 0)
                p.presetManager.loadFactory (c.factoryIndex);
            for (const auto& [id, v] : c.plainValues)
                setPlain (p, id, v);
            juce::AudioProcessor::BusesLayout layout;
            const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            EXPECT_TRUE (p.setBusesLayout (layout));
            HostClock clock (c.bpm, c.rate);
            if (withTransport)
                p.setPlayHead (&clock);
            p.prepareToPlay (c.rate, c.blockSize);
            // A copy, since processBlock() works in place and the input is needed again for the
            // run without transport.
            auto audio = input;
            juce::MidiBuffer midi;
            for (int start = 0; start < samples; start += c.blockSize)
            {
                // Refers to the samples in audio from start on and copies nothing, so the
                // processed block lands in the result. The last block is cut to what is left.
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), c.channels, start,
                                                std::min (c.blockSize, samples - start));
                p.processBlock (block, midi);
                // Moved only after the block is done, so the processor sees the position of the
                // block's first sample.
                clock.at += block.getNumSamples();
            }
            // clock is destroyed before p, so the processor must not keep its address.
            p.setPlayHead (nullptr);
            return audio;
        };

        EXPECT_EQ (countDifferences (rendered.audio, inMemory (c.bpm > 0.0)), 0);
        // The rows with presets 6 and 7 are the tempo-synced ones. Running them once more without
        // the clock must give other samples; otherwise the equality above would hold even if both
        // sides ignored the tempo.
        if (c.bpm > 0.0 && c.factoryIndex >= 6)
        {
            EXPECT_GT (countDifferences (rendered.audio, inMemory (false)), 0) << "the transport made no difference";
        }
    }
}

//==============================================================================
TEST (RenderArguments, ReadsAFullCommandLine)
{
    // File names are told apart by their order alone, with options allowed between and after them:
    // the first is the input, the second the output. --set may be repeated and keeps its order.
    const auto parsed = render::parseArguments (juce::StringArray { "a.aiff", "--preset", "Deep Swell", "--set",
                                                                    "tremoloDepth=10", "--set", "tremoloNote=1/4",
                                                                    "b.wav", "--bpm", "93.5", "--block", "128",
                                                                    "--rate", "44100", "--plot", "p.png" });
    ASSERT_EQ (parsed.error, juce::String());
    const auto& o = parsed.options;
    EXPECT_EQ (o.input.getFileName(), "a.aiff");
    EXPECT_EQ (o.output.getFileName(), "b.wav");
    EXPECT_EQ (o.preset, "Deep Swell");
    EXPECT_EQ (o.settings, (juce::StringArray { "tremoloDepth=10", "tremoloNote=1/4" }));
    EXPECT_EQ (o.bpm, 93.5);
    EXPECT_EQ (o.blockSize, 128);
    EXPECT_EQ (o.rate, 44100.0);
    EXPECT_EQ (o.plot.getFileName(), "p.png");
    EXPECT_TRUE (render::parseArguments (juce::StringArray { "--help" }).help);
}

TEST (RenderArguments, RefusesBadCommandLinesWithAReason)
{
    // AIFF is accepted as input but not as output, the two may not be the same file, and a preset
    // name and a preset file exclude each other. Numbers must parse as a whole and lie in range: 0
    // and 1000 BPM are both refused, and so is a block of 1.5 samples.
    const std::vector<juce::StringArray> bad {
        {},
        { "in.wav" },
        { "in.wav", "out.wav", "extra.wav" },
        { "in.wav", "out.aiff" },
        { "same.wav", "same.wav" },
        { "in.wav", "out.wav", "--frobnicate" },
        { "in.wav", "out.wav", "--bpm" },
        { "in.wav", "out.wav", "--bpm", "fast" },
        { "in.wav", "out.wav", "--bpm", "0" },
        { "in.wav", "out.wav", "--bpm", "1000" },
        { "in.wav", "out.wav", "--block", "0" },
        { "in.wav", "out.wav", "--block", "1.5" },
        { "in.wav", "out.wav", "--rate", "100" },
        { "in.wav", "out.wav", "--rate", "nan" },
        { "in.wav", "out.wav", "--plot", "p.jpg" },
        { "in.wav", "out.wav", "--set", "tremoloDepth" },
        { "in.wav", "out.wav", "--set", "=5" },
        { "in.wav", "out.wav", "--preset", "Default", "--preset-file", "x.quorvane-preset" },
        { "in.wav", "out.wav", "--preset", " " },
    };
    for (const auto& args : bad)
    {
        SCOPED_TRACE (args.joinIntoString (" ").toStdString());
        const auto parsed = render::parseArguments (args);
        EXPECT_TRUE (parsed.error.isNotEmpty());
        EXPECT_FALSE (parsed.error.containsChar ('\n'));
    }
}

//==============================================================================
TEST (RenderSettings, ResolvePlainUnitsAndTextForms)
{
    struct Case
    {
        const char* assignment;
        const char* id;
        float expected;
    };
    // A bare number is the plain value, while text with a unit or a word is read as the parameter
    // displays it. For the speed the two can differ: 7.5 is stored as 7.5, but "10.0 Hz" gives 7.
    // A note may be given by name or by index, so 1/4 is 5 and 8 is index 8. Ids ignore case, and
    // blanks around the value are dropped.
    const Case cases[] {
        { "tremoloCrossover=1500", ids::tremoloCrossover, 1500.0f },
        { "TREMOLOcrossover= 1234 Hz ", ids::tremoloCrossover, 1234.0f },
        { "tremoloNote=1/4", ids::tremoloNote, 5.0f },
        { "tremoloNote=1/8T", ids::tremoloNote, 1.0f },
        { "tremoloNote=8", ids::tremoloNote, 8.0f },
        { "tremoloShape=25%", ids::tremoloShape, 25.0f },
        { "tremoloBalance=-100", ids::tremoloBalance, -100.0f },
        { "tremoloDepth=80%", ids::tremoloDepth, 80.0f },
        { "outputGain=-6.5 dB", ids::outputGain, -6.5f },
        { "tremoloSpeed=4.00 Hz", ids::tremoloSpeed, 4.0f },
        { "tremoloSpeed=4 Hz", ids::tremoloSpeed, 4.0f }, // read back to the precision shown
        { "tremoloSpeed=7.5", ids::tremoloSpeed, 7.5f },
        { "tremoloSync=on", ids::tremoloSync, 1.0f },
        { "tremoloSync=1", ids::tremoloSync, 1.0f },
        { "tremoloCrossover=1.2 kHz", ids::tremoloCrossover, 1200.0f },
        { "tremoloBalance=40% Bass", ids::tremoloBalance, -40.0f },
        { "tremoloShape=Square", ids::tremoloShape, 100.0f },
        { "tremoloSpeed=10.0 Hz", ids::tremoloSpeed, 7.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.assignment);
        QuorvaneEffectsAudioProcessor p;
        const auto outcome = render::applySetting (p, c.assignment);
        ASSERT_TRUE (outcome.ok()) << outcome.reason;
        EXPECT_NEAR (plain (p, c.id), c.expected, 1e-3f);
    }

    // IN and POWER stay opposite, as the processor keeps them in a host.
    QuorvaneEffectsAudioProcessor p;
    // Setting one of the pair must move the other at once, with no message loop running: off gives
    // a bypass of exactly 1.
    ASSERT_TRUE (render::applySetting (p, "tremoloOn=off").ok());
    EXPECT_EQ (plain (p, ids::masterBypass), 1.0f);
}

TEST (RenderSettings, RefusesWhatTheyCannotRead)
{
    // Out-of-range values are refused here, not clamped as they are when a saved state is loaded:
    // 150 for the depth is an error, not the nearest allowed value.
    for (const auto* assignment : { "nosuch=1", "tremoloDepth=", "tremoloDepth=150", "tremoloDepth=-1",
                                    "tremoloCrossover=100", "tremoloCrossover=abc", "tremoloNote=1/5",
                                    "tremoloNote=2.5", "tremoloNote=9", "tremoloShape=wobbly", "tremoloOn=0.5",
                                    "tremoloOn=maybe", "outputGain=inf", "tremoloDepth=0x10" })
    {
        SCOPED_TRACE (assignment);
        QuorvaneEffectsAudioProcessor p;
        const auto before = render::describeSettings (p);
        const auto outcome = render::applySetting (p, assignment);
        EXPECT_EQ (outcome.exitCode, render::badArguments);
        EXPECT_TRUE (outcome.reason.isNotEmpty());
        EXPECT_EQ (render::describeSettings (p), before);
    }
}

TEST (RenderSettings, PresetsByFactoryOrUserNameAndByFile)
{
    QuorvaneEffectsAudioProcessor p;
    // Names match without regard to case or outer blanks, but only in full: "Swirl" alone is
    // refused below, and the reason offers the full name.
    ASSERT_TRUE (render::applyPreset (p, "  sWIRL tremolo ").ok());
    EXPECT_EQ (plain (p, ids::tremoloDepth), 70.0f);
    EXPECT_EQ (plain (p, ids::tremoloSpeed), 4.5f);
    EXPECT_EQ (p.presetManager.getCurrentName(), "Swirl Tremolo");

    const auto unknown = render::applyPreset (p, "Swirl");
    EXPECT_EQ (unknown.exitCode, render::badArguments);
    EXPECT_TRUE (unknown.reason.contains ("\"Swirl Tremolo\""));

    // A user preset, saved where the product keeps them (a temporary HOME in tests).
    {
        // Another processor saves the preset after p was created, so p has to find a file that was
        // not there when it started.
        QuorvaneEffectsAudioProcessor author;
        setPlain (author, ids::tremoloDepth, 33.0f);
        setPlain (author, ids::tremoloNote, 7.0f);
        ASSERT_TRUE (author.presetManager.save ("Slow Throb").wasOk());
    }
    const auto file = quorvane::presets::PresetManager::folderFor (QUORVANE_PRODUCT_NAME)
                          .getChildFile (juce::String ("Slow Throb") + quorvane::presets::PresetManager::fileExtension);
    ASSERT_TRUE (file.existsAsFile());

    ASSERT_TRUE (render::applyPreset (p, "slow throb").ok());
    EXPECT_EQ (plain (p, ids::tremoloDepth), 33.0f);
    EXPECT_EQ (plain (p, ids::tremoloNote), 7.0f);

    QuorvaneEffectsAudioProcessor q;
    ASSERT_TRUE (render::applyPresetFile (q, file).ok());
    EXPECT_EQ (plain (q, ids::tremoloDepth), 33.0f);
    file.deleteFile();

    // A preset file that is gone, or that belongs to another product, counts as a failed run,
    // whereas an unknown preset name counts as a bad argument.
    EXPECT_EQ (render::applyPresetFile (q, file).exitCode, render::failed);
    juce::TemporaryFile junk (".quorvane-preset");
    ASSERT_TRUE (junk.getFile().replaceWithText ("<QuorvanePreset product=\"Someone Else\"/>"));
    EXPECT_EQ (render::applyPresetFile (q, junk.getFile()).exitCode, render::failed);
}

//==============================================================================
TEST_F (RenderTest, SettingsApplyAfterThePresetAndAreReported)
{
    auto o = options();
    writeInput (o.input, noisyTone (2, 4800, 48000.0), 48000.0);
    o.preset = "deep swell";
    o.settings = { "tremoloDepth=10" };
    const auto report = render::run (o);
    ASSERT_TRUE (report.ok()) << report.reason;
    EXPECT_TRUE (report.settings.contains ("Tremolo Depth: 10%"));
    EXPECT_TRUE (report.settings.contains ("Tremolo Speed: 1.00 Hz"));
    EXPECT_EQ (report.numSamples, 4800);
    EXPECT_GT (report.realTimeFactor(), 0.0);
}

TEST_F (RenderTest, FailuresGiveTheirExitCodeAndLeaveNoFiles)
{
    auto o = options();
    writeInput (o.input, noisyTone (2, 480, 48000.0), 48000.0);
    // Every case is a copy of one working set of options with one thing spoiled, so a failure can
    // be traced to that change.
    auto withPreset = o;
    withPreset.preset = "No Such Preset";
    auto withSetting = o;
    withSetting.settings = { "tremoloDepth=101" };
    auto missing = o;
    missing.input = folder.getChildFile ("missing.wav");
    auto notAudio = o;
    notAudio.input = folder.getChildFile ("notes.wav");
    notAudio.input.replaceWithText ("not audio at all");
    auto threeChannels = o;
    threeChannels.input = folder.getChildFile ("three.wav");
    writeInput (threeChannels.input, noisyTone (3, 480, 48000.0), 48000.0);
    auto noFolder = o;
    noFolder.output = folder.getChildFile ("no/such/folder/out.wav");
    auto unwritable = o;
    unwritable.output = juce::File ("/proc/quorvane-render-test.wav");
    auto outputIsAFolder = o;
    outputIsAFolder.output = folder.getChildFile ("taken.wav");
    outputIsAFolder.output.createDirectory();
    auto badPlot = o;
    badPlot.plot = folder.getChildFile ("no/such/folder/plot.png");

    const std::vector<std::pair<const char*, render::Options>> cases {
        { "unknown preset", withPreset },   { "bad setting", withSetting },
        { "missing input", missing },       { "not audio", notAudio },
        { "three channels", threeChannels }, { "output folder missing", noFolder },
        { "unwritable folder", unwritable }, { "output is a folder", outputIsAFolder },
        { "plot folder missing", badPlot },
    };
    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    for (const auto& [what, opts] : cases)
    {
        SCOPED_TRACE (what);
        const auto report = render::run (opts);
        // The label decides the expected code: one that starts with "unknown" or "bad" means a bad
        // argument, any other a failed run. The missing plot folder therefore expects a failed
        // run, although its variable is called badPlot.
        const auto expected = juce::String (what).startsWith ("unknown") || juce::String (what).startsWith ("bad")
                                  ? render::badArguments
                                  : render::failed;
        EXPECT_EQ (report.exitCode, expected);
        EXPECT_TRUE (report.reason.isNotEmpty());
        EXPECT_FALSE (report.reason.containsChar ('\n'));
        // juce::TemporaryFile puts "_temp" into the name of the file it keeps beside a target, so
        // a half-written output left behind would be found here.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            EXPECT_FALSE (f.getFileName().contains ("_temp")) << f.getFullPathName();
    }
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before);
}

TEST_F (RenderTest, ReplacesAnExistingOutputOnlyWhenComplete)
{
    auto o = options();
    writeInput (o.input, noisyTone (1, 960, 48000.0), 48000.0);
    // Plain text takes the place of an earlier output. A refused run must leave it as it is; after
    // a good run the same file has to decode as 960 samples of audio.
    ASSERT_TRUE (o.output.replaceWithText ("old"));
    o.settings = { "tremoloDepth=500" };
    EXPECT_EQ (render::run (o).exitCode, render::badArguments);
    EXPECT_EQ (o.output.loadFileAsString(), "old");

    o.settings.clear();
    ASSERT_TRUE (render::run (o).ok());
    EXPECT_EQ (readAudio (o.output).audio.getNumSamples(), 960);
}

TEST_F (RenderTest, ZeroLengthInputGivesAnEmptyOutputAndAPlot)
{
    auto o = options();
    writeInput (o.input, juce::AudioBuffer<float> (2, 0), 44100.0);
    o.plot = folder.getChildFile ("empty.png");
    const auto report = render::run (o);
    ASSERT_TRUE (report.ok()) << report.reason;
    const auto rendered = readAudio (o.output);
    EXPECT_EQ (rendered.rate, 44100.0);
    EXPECT_EQ (rendered.audio.getNumChannels(), 2);
    EXPECT_EQ (rendered.audio.getNumSamples(), 0);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (o.plot).isValid());
    EXPECT_TRUE (render::summary (o, report).contains ("nothing to process"));
}

TEST_F (RenderTest, ResamplesToTheRequestedRate)
{
    auto o = options();
    juce::AudioBuffer<float> tone (1, 44100);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 44100.0));
    writeInput (o.input, tone, 44100.0);
    o.rate = 96000.0;
    o.settings = { "tremoloOn=0" }; // the dry path, so the tone comes out as it went in
    ASSERT_TRUE (render::run (o).ok());

    const auto rendered = readAudio (o.output);
    EXPECT_EQ (rendered.rate, 96000.0);
    EXPECT_NEAR (rendered.audio.getNumSamples(), 96000, 1);
    int crossings = 0;
    for (int i = 1; i < rendered.audio.getNumSamples(); ++i)
        crossings += (rendered.audio.getSample (0, i - 1) < 0.0f) != (rendered.audio.getSample (0, i) < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 2000, 4); // 1 kHz for one second
    // Measured over samples 4800 to 91200, which leaves out 50 ms at both ends, where resampling
    // can disturb the level. A sine of amplitude 0.5 has an RMS of 0.5 / sqrt (2), about 0.354.
    EXPECT_NEAR (rendered.audio.getRMSLevel (0, 4800, 86400), 0.5f / std::sqrt (2.0f), 0.01f);
}

TEST_F (RenderTest, ReportsProgressForLongInputsOnly)
{
    // The two lengths reach both branches below only while progressMinimumSeconds is above 1 and
    // no more than 6.
    for (const auto seconds : { 1.0, 6.0 })
    {
        auto o = options();
        juce::AudioBuffer<float> silence (1, (int) (seconds * 8000.0));
        silence.clear();
        writeInput (o.input, silence, 8000.0);
        std::vector<double> fractions;
        ASSERT_TRUE (render::run (o, [&] (double f) { fractions.push_back (f); }).ok());
        if (seconds < render::progressMinimumSeconds)
        {
            EXPECT_TRUE (fractions.empty());
        }
        else
        {
            ASSERT_FALSE (fractions.empty());
            EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
            EXPECT_EQ (fractions.back(), 1.0);
        }
    }
}

//==============================================================================
/** Mean of the column midpoints after the first 50 ms (the crossover's start-up). */
float settledMean (const std::vector<render::Column>& trace)
{
    // Skips a fortieth of the columns, so the time left out grows with the length of the run. The
    // trace must not be empty, or the result would be 0 divided by 0.
    const auto first = trace.size() / 40;
    double sum = 0.0;
    for (auto c = first; c < trace.size(); ++c)
        sum += 0.5 * (trace[c].low + trace[c].high);
    return (float) (sum / (double) (trace.size() - first));
}

TEST (RenderPlot, BandGainsShowWhatTheControlsDoToEachBand)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> values;
        float low, high; ///< expected settled mean gains
    };
    // Depth 0 stops the movement, so the mean shows the fixed gains alone. Full balance to one
    // side leaves the other band at 0.25, -12 dB is 10^(-12/20) = 0.2512 for both, and with IN off
    // both stay at 1 even at full depth.
    const Case cases[] {
        { "depth 0: both bands whole", { { ids::tremoloDepth, 0.0f } }, 1.0f, 1.0f },
        { "full treble: low band at a quarter", { { ids::tremoloDepth, 0.0f }, { ids::tremoloBalance, 100.0f } }, 0.25f, 1.0f },
        { "full bass: high band at a quarter", { { ids::tremoloDepth, 0.0f }, { ids::tremoloBalance, -100.0f } }, 1.0f, 0.25f },
        { "-12 dB output", { { ids::tremoloDepth, 0.0f }, { ids::outputGain, -12.0f } }, 0.2512f, 0.2512f },
        { "IN off", { { ids::tremoloDepth, 100.0f }, { ids::tremoloOn, 0.0f } }, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuorvaneEffectsAudioProcessor p;
        for (const auto& [id, v] : c.values)
            setPlain (p, id, v);
        // Brings tremoloOn and masterBypass into agreement at once, since no message loop runs
        // here to let the processor's timer do it.
        p.mirrorInAndPower();
        render::PlotData data;
        data.numChannels = 2;
        data.numSamples = 24000;
        render::measureBandGains (p, data, 48000.0, 512, 0.0);
        ASSERT_EQ (data.lowGain.size(), 2u);
        EXPECT_NEAR (settledMean (data.lowGain[0]), c.low, 0.01f);
        EXPECT_NEAR (settledMean (data.highGain[0]), c.high, 0.01f);
    }

    // Full depth: each band swings through nearly all of its range, and the two dip in turn.
    QuorvaneEffectsAudioProcessor p;
    setPlain (p, ids::tremoloDepth, 100.0f);
    setPlain (p, ids::tremoloSpeed, 2.0f); // 2 Hz
    render::PlotData data;
    data.numChannels = 1;
    data.numSamples = 48000;
    render::measureBandGains (p, data, 48000.0, 512, 0.0);
    const auto& low = data.lowGain[0];
    const auto& high = data.highGain[0];
    // The first 25 columns are left out as start-up. This finds the low band's deepest point; the
    // same index in the high trace is the same moment, when that band has to be almost fully open.
    // The search for the highest point below checks the reverse.
    auto lowest = std::min_element (low.begin() + 25, low.end(), [] (auto a, auto b) { return a.low < b.low; });
    EXPECT_LT (lowest->low, 0.02f);
    EXPECT_GT (high[(size_t) (lowest - low.begin())].high, 0.98f);
    auto highest = std::max_element (low.begin() + 25, low.end(), [] (auto a, auto b) { return a.high < b.high; });
    EXPECT_GT (highest->high, 0.98f);
    EXPECT_LT (high[(size_t) (highest - low.begin())].low, 0.02f);
}

TEST_F (RenderTest, PlotShowsARunOfAnyLength)
{
    for (const auto samples : { 10, 96000 })
    {
        SCOPED_TRACE (samples);
        auto o = options();
        writeInput (o.input, noisyTone (2, samples, 48000.0), 48000.0);
        o.plot = folder.getChildFile ("run.png");
        o.preset = "Stereo Swirl";
        ASSERT_TRUE (render::run (o).ok());
        const auto image = juce::ImageFileFormat::loadFrom (o.plot);
        ASSERT_TRUE (image.isValid());
        EXPECT_GT (image.getWidth(), render::plotColumns);
        // The settings text is drawn below the traces: the bottom rows are not all background.
        const auto background = image.getPixelAt (0, image.getHeight() - 1);
        int inked = 0;
        // Only the bottom 100 rows are searched, against the colour of the bottom-left pixel,
        // which therefore has to stay free of text.
        for (int y = image.getHeight() - 100; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                inked += image.getPixelAt (x, y) != background ? 1 : 0;
        EXPECT_GT (inked, 0);
    }
}
} // namespace
