// Races the plug-in allows, run for real: the thread-sanitizer tree (scripts/test.sh --tsan) shows
// that none of them is a data race; every tree checks what they leave behind.

#include "TestSupport.h"
#include "editor/PluginEditor.h"

#include <algorithm>
#include <map>
#include <random>
#include <thread>

using namespace quorvane;

namespace
{
/** Runs `work` on another thread while the message thread runs `poll` and delivers messages,
    until each side has had `rounds` turns with the other one running: counted, not timed, so a
    slow machine or a sanitizer tree races as much as a fast one. */
template <typename Work, typename Poll>
void race (Work&& work, Poll&& poll, int rounds = 200)
{
    std::atomic<bool> stop { false };
    std::atomic<int> worked { 0 };
    std::thread other ([&]
    {
        std::mt19937 rng (1);
        while (! stop.load())
        {
            work (rng);
            ++worked;
        }
    });

    int polled = 0;
    const auto bothRan = test::pumpUntil ([&]
    {
        if (polled < rounds)
        {
            poll();
            ++polled;
        }
        return polled >= rounds && worked.load() >= rounds;
    });
    stop = true;
    other.join();
    EXPECT_TRUE (bothRan) << "polled " << polled << " times while the other thread worked " << worked.load() << " times";
}
} // namespace

TEST (ThreadSafety, AutomationOfInAndPowerOnTheAudioThreadWhileTheMessageThreadMirrors)
{
    QuorvaneEffectsAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    bool silent = true;
    race ([&] (std::mt19937& rng)
          {
              const auto* id = rng() % 2 == 0 ? "tremoloOn" : "masterBypass";
              test::param (processor, id).setValueNotifyingHost ((float) (rng() % 2));
              buffer.clear();
              processor.processBlock (buffer, midi);
              for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                  silent = silent && buffer.findMinMax (ch, 0, buffer.getNumSamples()) == juce::Range<float>();
          },
          [] {});
    EXPECT_TRUE (silent) << "silence in, in or out, powered or not, is silence out";

    // Once the automation stops, the processor's timer settles the pair as opposites, and it stays so.
    const auto opposites = [&] { return (test::plain (processor, "tremoloOn") >= 0.5f) != (test::plain (processor, "masterBypass") >= 0.5f); };
    EXPECT_TRUE (test::pumpUntil (opposites));
    processor.mirrorInAndPower();
    EXPECT_TRUE (opposites());
}

TEST (ThreadSafety, AutomationOfEveryParameterOnTheAudioThreadWhileTheOpenEditorReadsIt)
{
    QuorvaneEffectsAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    QuorvaneEffectsAudioProcessorEditor editor (processor);
    const auto parameters = processor.presetManager.rangedParameters();
    ASSERT_FALSE (parameters.empty());

    race ([&] (std::mt19937& rng)
          {
              parameters[rng() % parameters.size()]->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);
              buffer.clear();
              processor.processBlock (buffer, midi);
          },
          [&] { editor.timerCallback(); });

    // Once the automation stops, the next tick shows what runs.
    editor.timerCallback();
    for (const auto& knob : editor.getKnobs())
    {
        const auto& p = knob->getParameter();
        EXPECT_EQ (knob->getValue(), (double) p.convertFrom0to1 (p.getValue())) << knob->getName();
    }
    std::vector<juce::Button*> buttons;
    for (const auto& b : editor.getInButtons())
        buttons.push_back (b.get());
    for (const auto& s : editor.getSwitches())
        buttons.push_back (s.get());
    for (auto* b : buttons)
        EXPECT_EQ (b->getToggleState(), test::param (processor, b->getTitle().toRawUTF8()).getValue() >= 0.5f) << b->getTitle();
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
    constexpr int steps = 999; // the automation writes normalised values k / steps

    // Every value a save holds is one the automation wrote, or the default: nothing torn or mixed.
    std::map<juce::String, std::vector<float>> possible;
    for (auto* p : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
        auto& values = possible[ranged.paramID];
        values.push_back (ranged.convertFrom0to1 (ranged.getDefaultValue()));
        for (int k = 0; k <= steps; ++k)
            values.push_back (ranged.convertFrom0to1 ((float) k / (float) steps));
    }
    const auto written = [&] (const juce::String& id, float value)
    {
        const auto& values = possible.at (id);
        const auto tolerance = 1.0e-5f * std::abs (values.back() - values[1]);
        return std::any_of (values.begin(), values.end(), [=] (float v) { return std::abs (v - value) <= tolerance; });
    };

    juce::StringArray wrong;
    race ([&] (std::mt19937& rng)
          {
              auto& params = processor.getParameters();
              params[(int) (rng() % (unsigned) params.size())]->setValueNotifyingHost ((float) (rng() % (steps + 1)) / (float) steps);
          },
          [&]
          {
              juce::MemoryBlock state;
              processor.getStateInformation (state);
              auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
              ASSERT_NE (xml, nullptr);
              EXPECT_EQ (xml->getNumChildElements(), (int) possible.size());
              juce::StringArray ids;
              for (auto* child : xml->getChildIterator())
              {
                  const auto id = child->getStringAttribute ("id");
                  ids.addIfNotAlreadyThere (id);
                  if (possible.count (id) == 0 || ! written (id, (float) child->getDoubleAttribute ("value")))
                      wrong.addIfNotAlreadyThere (id + "=" + child->getStringAttribute ("value"));
              }
              EXPECT_EQ (ids.size(), (int) possible.size()) << "each parameter once";
          });

    EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString (", ");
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
    EXPECT_TRUE (test::pumpUntil ([&] { return check.updateAvailable.load(); }));
    EXPECT_EQ (server.requestCount(), 1);
}
