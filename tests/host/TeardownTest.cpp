// Instances made, used and destroyed at any moment, as a musician adds, tries and removes a
// plug-in: whatever the plug-in has started (timers, restart requests, edits, jobs for its message
// thread) must be over before it goes. A fault shows as a crash or, in the sanitizer tree, as a
// use after free.

#include "host/HostTestSupport.h"

#include <random>
#include <thread>

namespace
{
/** Moves every parameter and flips POWER from the audio thread, as automation does, while
    processing blocks, until told to stop. */
void automate (juce::AudioPluginInstance& plugin, std::atomic<bool>& running, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto& parameters = plugin.getParameters();
    while (running.load())
    {
        if (! parameters.isEmpty())
            parameters[(int) (random() % (unsigned) parameters.size())]->setValue (value (random));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, value (random) - 0.5f);
        plugin.processBlock (buffer, midi);
        std::this_thread::yield();
    }
}
} // namespace

// Through the framework's hosting, as a host built on it does. (Its LV2 hosting is left out: its
// editor embedding answers an X event after the hosting window has gone, in the host's own code.)
TEST (Teardown, Vst3InstancesGoAtAnyMomentWithoutHarm)
{
    constexpr int rounds = 200;
    std::mt19937 random (27);

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        juce::String error;
        auto plugin = quorvane::hosting::loadPlugin (juce::File (QUORVANE_TEST_VST3), 48000.0, 256, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 256);

        // What happens in this life, and when: the editor opened (and maybe closed again), a
        // program chosen, all while the audio thread automates; the instance then goes, at once
        // or up to 600 ms later.
        const auto lifeMs = (int) (random() % 601);
        const auto editorAtMs = (int) (random() % 601);
        const auto editorForMs = (int) (random() % 601);
        const auto programAtMs = (int) (random() % 601);
        const auto program = plugin->getNumPrograms() > 0 ? (int) (random() % (unsigned) plugin->getNumPrograms()) : 0;
        const auto releaseFirst = random() % 2 == 0;

        std::atomic<bool> running { true };
        std::thread audio (automate, std::ref (*plugin), std::ref (running), (unsigned) random());

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool editorDone = false, programDone = false;
        const auto start = std::chrono::steady_clock::now();
        for (;;)
        {
            const auto now = (int) std::chrono::duration_cast<std::chrono::milliseconds> (
                                 std::chrono::steady_clock::now() - start)
                                 .count();
            if (! editorDone && editor == nullptr && now >= editorAtMs)
            {
                editor.reset (plugin->createEditor());
                if (editor != nullptr)
                {
                    editor->addToDesktop (0);
                    editor->setVisible (true);
                }
                editorDone = editor == nullptr;
            }
            if (editor != nullptr && now >= editorAtMs + editorForMs)
            {
                editor.reset();
                editorDone = true;
            }
            if (! programDone && now >= programAtMs)
            {
                plugin->setCurrentProgram (program);
                programDone = true;
            }
            if (now >= lifeMs)
                break;
            quorvane::hosting::runMessageLoopFor (1);
        }

        running = false;
        audio.join();
        editor.reset();
        if (releaseFirst)
            plugin->releaseResources();
        plugin.reset();
    }
}


// The same through a bare host on lilv, with none of the framework's hosting in between: the
// plug-in's message thread is its own there, and the host frees the instance from its thread.
TEST (Teardown, Lv2InstancesFreedByABareHostAtAnyMoment)
{
    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { QUORVANE_LV2_PROBE, QUORVANE_TEST_LV2, "teardown", "200" }));
    const auto output = probe.readAllProcessOutput();
    EXPECT_EQ (probe.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("teardown: 200 instances made, used and freed")) << output;
}
