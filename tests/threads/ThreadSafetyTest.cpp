// Races the plug-in allows, run for real: the thread-sanitizer tree (scripts/test.sh --tsan) shows
// that none of them is a data race; the normal tree shows they settle correctly.

#include "TestSupport.h"

#include <random>
#include <thread>

using namespace quorvane;

namespace
{
/** Runs `work` on another thread while the message thread runs `poll`, for a bounded time. */
template <typename Work, typename Poll>
void race (Work&& work, Poll&& poll, int milliseconds = 300)
{
    std::atomic<bool> stop { false };
    std::thread other ([&]
    {
        std::mt19937 rng (1);
        while (! stop.load())
            work (rng);
    });

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        poll();
        test::pumpMessages (1);
    }
    stop = true;
    other.join();
}
} // namespace

TEST (ThreadSafety, AutomationOfInAndPowerOnTheAudioThreadWhileTheMessageThreadMirrors)
{
    QuorvaneEffectsAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    race ([&] (std::mt19937& rng)
          {
              const auto* id = rng() % 2 == 0 ? "tremoloOn" : "masterBypass";
              test::param (processor, id).setValueNotifyingHost ((float) (rng() % 2));
              buffer.clear();
              processor.processBlock (buffer, midi);
          },
          [] {});

    // Once the automation stops, the pair settles as opposites.
    processor.handleUpdateNowIfNeeded();
    test::pumpMessages (20);
    EXPECT_NE (test::plain (processor, "tremoloOn") >= 0.5f, test::plain (processor, "masterBypass") >= 0.5f);
}

TEST (ThreadSafety, ProgramChangesOnAHostThreadWhileThePresetStripPolls)
{
    QuorvaneEffectsAudioProcessor processor;
    auto& presets = processor.presetManager;
    juce::StringArray programs;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programs.add (processor.getProgramName (i));
    juce::StringArray seen;

    race ([&] (std::mt19937& rng) { processor.setCurrentProgram ((int) (rng() % 11)); },
          [&]
          {
              const auto modified = presets.isModified();
              seen.addIfNotAlreadyThere (presets.getCurrentName() + (modified ? " *" : ""));
          });

    // The strip only ever sees a program's name (marked while one is half applied), and once the
    // host thread stops, the program loaded last is the one reported, unedited.
    ASSERT_FALSE (seen.isEmpty());
    for (const auto& name : seen)
        EXPECT_TRUE (programs.contains (name.upToFirstOccurrenceOf (" *", false, false))) << name;
    EXPECT_FALSE (presets.isModified());
    EXPECT_EQ (presets.getCurrentName(), programs[processor.getCurrentProgram()]);
}

TEST (ThreadSafety, StateSavesWhileAutomationWritesParameters)
{
    QuorvaneEffectsAudioProcessor processor;
    int saves = 0;

    race ([&] (std::mt19937& rng)
          {
              auto& params = processor.getParameters();
              params[(int) (rng() % (unsigned) params.size())]->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
          },
          [&]
          {
              juce::MemoryBlock state;
              processor.getStateInformation (state);
              auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
              ASSERT_NE (xml, nullptr);
              EXPECT_EQ (xml->getNumChildElements(), 12);
              ++saves;
          });

    EXPECT_GT (saves, 10);
}

#include "update/LoopbackServer.h"
#include "update/UpdateNotice.h"
#include "update/UpdateTestSupport.h"

TEST (ThreadSafety, UpdateCheckFinishesWhileEditorsOpenAndClose)
{
    using namespace quorvane::test::updatecheck;
    LoopbackServer server ({ 200, "Quorvane Harmonic Tremolo 9.0.0\n" });
    TempFolder temp;
    update::UpdateCheck check (testConfig (temp.folder.getChildFile ("update-check.txt"), server.siteUrl()));

    QuorvaneEffectsAudioProcessor processor;
    bool sawUpdate = false;
    for (int round = 0; round < 40 && ! sawUpdate; ++round)
    {
        // The editor's own notice, and one on this check, which starts the thread the first time.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        update::UpdateNotice notice (&check, nullptr);
        notice.setBounds (0, 0, 230, 20);
        test::pumpMessages (5);
        sawUpdate = check.updateAvailable.load();
    }
    for (int i = 0; i < 400 && ! check.updateAvailable.load(); ++i)
        test::pumpMessages (5);

    EXPECT_TRUE (check.updateAvailable.load());
    EXPECT_EQ (server.requestCount(), 1);
}
