// Tempo lock in a real host: noise rendered through the built LV2 and VST3 in a headless Ardour
// session, compared with the processor run here on the same input and the same rolling transport.

#include "TestSupport.h"
#include "host/HostTestSupport.h"

#include <cstdint>

namespace
{
/** The noise of tests/host/ardour/test-noise.lua: a hash of the session sample and channel. */
float testNoise (int64_t sample, int channel)
{
    // The products are taken in 64 bits and masked to the low 32, so the hash depends on the
    // sample and channel alone and not on how the blocks are cut.
    auto h = ((uint64_t) sample * 2654435761u + (uint64_t) channel * 40503u) & 0xFFFFFFFFu;
    h ^= h >> 15;
    h = (h * 2246822519u) & 0xFFFFFFFFu;
    h ^= h >> 13;
    // Maps the 32-bit hash to noise between -0.25 and 0.25: a hash of 0 gives -0.25 and 2147483648
    // gives 0.
    return (float) (((double) h / 4294967296.0 - 0.5) * 0.5);
}

/** A transport rolling from beat 0 at a fixed tempo, as a host reports it. */
class RollingPlayHead final : public juce::AudioPlayHead
{
public:
    RollingPlayHead (double bpmIn, double rateIn) : bpm (bpmIn), rate (rateIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (sample);
        // Seconds elapsed times beats per second: sample 48000 at 90 bpm is beat 1.5.
        info.setPpqPosition ((double) sample / rate * bpm / 60.0);
        return info;
    }

    // First sample of the block about to be processed; renderHere moves it on before each block.
    int64_t sample = 0;

private:
    double bpm, rate;
};

constexpr double rate = 48000.0;
constexpr int blockSize = 256; // the Ardour session's engine block
// Two seconds: 3 beats at 90 bpm, 4 at 120, and exactly 375 blocks of 256.
constexpr int length = 96000;
const char* const preset = "Quarter Pulse"; // SYNC on, note 1/4

// Renders the reference in this process, with the preset, block size and input noise meant to
// match the Ardour session's.
juce::AudioBuffer<float> renderHere (double bpm)
{
    QuorvaneEffectsAudioProcessor processor;
    int program = -1;
    // Looks the preset up by name, so its position in the program list doesn't matter; -1 remains
    // when no name matches.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i) == preset)
            program = i;
    EXPECT_GE (program, 0);
    processor.setCurrentProgram (program);

    RollingPlayHead playHead (bpm, rate);
    processor.setPlayHead (&playHead);
    // prepareToPlay does not itself store the rate and block size that the processor's getters
    // report, so they are set first.
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> out (2, length);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, testNoise (start + i, ch));
        // Must precede processBlock, which can ask the play head for the position of this block's
        // first sample.
        playHead.sample = start;
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }
    return out;
}

void writeWav (const juce::AudioBuffer<float>& buffer, const juce::File& file)
{
    // A JUCE file output stream appends to an existing file, so an earlier run's file has to go
    // first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // JUCE writes 32-bit WAV as float, so the saved samples are not rounded to integers.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct Case
{
    const char* format;
    const char* bundle;
    double bpm;
};

// GoogleTest finds this by argument-dependent lookup and prints "LV2_90bpm" for a case instead of
// its raw bytes.
void PrintTo (const Case& c, std::ostream* os) { *os << c.format << "_" << c.bpm << "bpm"; }

class ArdourRender : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (ArdourRender, LocksToTheBeatLikeTheProcessorRunOffline)
{
    const auto& c = GetParam();
    const auto out = juce::File::createTempFile (".wav");
    const auto script = juce::File (QUORVANE_SOURCE_DIR).getChildFile ("tests/host/ardour/render.sh");

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { script.getFullPathName(), c.format, c.bundle,
                                                   juce::String (c.bpm), juce::String (length), preset,
                                                   out.getFullPathName() },
                               juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Drains the pipe before waiting, as a child that fills it would block and never exit.
    const auto log = render.readAllProcessOutput();
    render.waitForProcessToFinish (290000); // five attempts of at most 55 s
    const auto status = render.getExitCode();
    if (status == 77)
        GTEST_SKIP() << "Ardour is not installed (apt-get install ardour): " << log;
    ASSERT_EQ (status, 0u) << log;
    if (log.isNotEmpty()) // attempts Ardour did not finish, tried again
        std::cout << "[ Ardour   ] " << log << "\n";

    const auto ardour = quorvane::test::readWav (out);
    // These stop the test before the loops below, which index both renders over two channels and
    // the full length.
    ASSERT_NE (ardour, nullptr);
    ASSERT_EQ (ardour->getNumChannels(), 2);
    ASSERT_EQ (ardour->getNumSamples(), length);

    const auto here = renderHere (c.bpm);
    float maxDifference = 0.0f, maxLevel = 0.0f, ardourLevel = 0.0f;
    // Sample indices over both channels; -1 means Ardour's render held no non-zero sample.
    int worst = 0, firstSound = -1, lastSound = -1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            // Compares equal indices without aligning the renders first, so a shift in time counts
            // as a difference too.
            const auto difference = std::abs (ardour->getSample (ch, i) - here.getSample (ch, i));
            if (difference > maxDifference)
                maxDifference = difference, worst = i;
            maxLevel = std::max (maxLevel, std::abs (here.getSample (ch, i)));
            ardourLevel = std::max (ardourLevel, std::abs (ardour->getSample (ch, i)));
            if (ardour->getSample (ch, i) != 0.0f)
            {
                // The second channel can still lower this: a first sound at 10 on the left and 4
                // on the right gives 4.
                firstSound = firstSound < 0 ? i : std::min (firstSound, i);
                lastSound = std::max (lastSound, i);
            }
        }

    std::cout << "[ Ardour   ] " << c.format << " at " << c.bpm << " bpm: max difference " << maxDifference
              << " of full scale at sample " << worst << " (output peak " << maxLevel << ", Ardour's " << ardourLevel
              << ", Ardour's sound from sample " << firstSound << " to " << lastSound << ")\n";
    // Two silent renders would agree perfectly, so the reference must be audible for the next
    // check to mean anything. At 120 bpm a beat is 24000 samples, so the 1/1920 step noted below
    // is 12.5 samples, and the tolerance leaves room for it.
    EXPECT_GT (maxLevel, 0.1f);
    // Ardour positions beats to 1/1920 of a beat.
    EXPECT_LT (maxDifference, 1.5e-3f);

    // Evidence for a failure: both renders beside each other in the build tree.
    const auto evidence = juce::File::getCurrentWorkingDirectory().getChildFile (
        "ardour-render-" + juce::String (c.format) + "-" + juce::String ((int) c.bpm));
    // Also true after a failed EXPECT in renderHere; a failed ASSERT in this test has already
    // returned.
    if (HasFailure())
    {
        out.copyFileTo (evidence.withFileExtension ("ardour.wav"));
        writeWav (here, evidence.withFileExtension ("offline.wav"));
    }
    out.deleteFile();
}

// Test names may not contain a dot, so the tempo is cut to an integer; two tempos of one format
// that differ only in the fraction would clash.
INSTANTIATE_TEST_SUITE_P (Formats, ArdourRender,
                          testing::Values (Case { "LV2", QUORVANE_TEST_LV2, 90.0 }, Case { "LV2", QUORVANE_TEST_LV2, 120.0 },
                                           Case { "VST3", QUORVANE_TEST_VST3, 90.0 },
                                           Case { "VST3", QUORVANE_TEST_VST3, 120.0 }),
                          [] (const testing::TestParamInfo<Case>& p)
                          { return std::string (p.param.format) + "_" + std::to_string ((int) p.param.bpm) + "bpm"; });
