// What hosts and validators do to a plug-in, through the built VST3 and LV2 binaries.

#include "Waiting.h"
#include "host/HostTestSupport.h"
#include "tools/HostedPlugin.h"
#include "tools/MessageLoop.h"

#include "processor/PluginProcessor.h"
#include "update/UpdateCheckHolder.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
using quorvane::test::Format;

bool isDenormal (float x) { return x != 0.0f && std::abs (x) < std::numeric_limits<float>::min(); }

class HostContract : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto plugin = quorvane::hosting::loadPlugin (juce::File (GetParam().bundle), rate, block, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    bool isVst3() const { return juce::String (GetParam().name) == "VST3"; }

    /** Processes noise with a non-finite sample now and then; returns false on a bad output sample. */
    static ::testing::AssertionResult processNoise (juce::AudioPluginInstance& p, int blockSize, int total,
                                                    std::mt19937& rng)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int done = 0; done < total; done += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, noise (rng));
            if (rng() % 17 == 0)
                buffer.setSample (0, (int) (rng() % (unsigned) blockSize), std::numeric_limits<float>::quiet_NaN());
            if (rng() % 19 == 0)
                buffer.setSample (1, 0, 1.0e-40f);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto y = buffer.getSample (ch, i);
                    if (! std::isfinite (y) || isDenormal (y))
                        return ::testing::AssertionFailure() << "bad sample " << y << " at " << done + i;
                }
        }
        return ::testing::AssertionSuccess();
    }

    static void randomise (juce::AudioPluginInstance& p, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (unit (rng));
    }
};
} // namespace

TEST_P (HostContract, SampleRateAndBlockSizeMatrixGivesCleanOutput)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    std::mt19937 rng (3);

    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        plugin->prepareToPlay (rate, 4096);
        for (const auto block : { 1, 2, 31, 32, 33, 64, 511, 4096 })
        {
            randomise (*plugin, rng);
            EXPECT_TRUE (processNoise (*plugin, block, std::max (block * 4, (int) (rate * 0.02)), rng))
                << rate << " Hz, " << block << " samples";
        }
        plugin->releaseResources();
    }

    // A block larger than the one prepared. VST3 forbids it (maxSamplesPerBlock is a contract, and
    // the framework's VST3 wrapper sizes its buffers by it); the processor itself is checked with
    // such blocks in the real-time tests.
    if (juce::String (GetParam().name) == "VST3")
        return;
    plugin->prepareToPlay (48000.0, 64);
    EXPECT_TRUE (processNoise (*plugin, 2048, 8192, rng));
    plugin->releaseResources();
}

TEST_P (HostContract, AutomationFromAnotherThreadWhileAudioRuns)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };
    std::thread automation ([&]
    {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const auto& params = plugin->getParameters();
        while (! stop.load())
        {
            params[(int) (rng() % (unsigned) params.size())]->setValueNotifyingHost (unit (rng));
            ++changes;
            std::this_thread::yield();
        }
    });

    // Audio runs until the automation has changed every parameter many times over, so the two
    // overlap however the threads are scheduled; the bound only ends a run that hangs.
    std::mt19937 rng (5);
    int rounds = 0;
    const auto overlapped = quorvane::test::pumpUntil ([&]
    {
        EXPECT_TRUE (processNoise (*plugin, 256, 2048, rng));
        return ++rounds >= 40 && changes.load() >= 1000;
    });
    stop = true;
    automation.join();
    EXPECT_TRUE (overlapped) << rounds << " rounds of audio, " << changes.load() << " parameter changes";
    plugin->releaseResources();
}

TEST_P (HostContract, RandomStateRestoresIntoAFreshInstanceByteForByte)
{
    std::mt19937 rng (17);
    for (int round = 0; round < 5; ++round)
    {
        auto a = load();
        auto b = load();
        ASSERT_TRUE (a != nullptr && b != nullptr);
        a->prepareToPlay (48000.0, 256);
        b->prepareToPlay (48000.0, 256);

        // LV2 hands the values to the plug-in inside run(). No message loop runs before the
        // save, so it falls before the IN/POWER mirror has had its pass (unless the plug-in's own
        // message thread got there first): the state must hold the pair as that pass leaves it.
        randomise (*a, rng);
        EXPECT_TRUE (processNoise (*a, 128, 384, rng));
        juce::MemoryBlock saved;
        a->getStateInformation (saved);

        b->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (processNoise (*b, 128, 384, rng));
        juce::MemoryBlock again;
        b->getStateInformation (again);
        EXPECT_EQ (saved, again) << "round " << round;

        // Once the pass has run (a VST3 host hears it; an LV2 host only through the editor), the
        // running instance saves what it saved before.
        if (isVst3())
        {
            auto* in = quorvane::test::parameterNamed (*a, "Tremolo");
            auto* power = quorvane::test::parameterNamed (*a, "Bypass");
            ASSERT_TRUE (in != nullptr && power != nullptr);
            EXPECT_TRUE (quorvane::test::runBlocksUntil (*a, [&]
            { return (in->getValue() >= 0.5f) != (power->getValue() >= 0.5f); }))
                << "round " << round << ": waited for the host to hear IN and POWER mirrored";
            juce::MemoryBlock settled;
            a->getStateInformation (settled);
            EXPECT_EQ (saved, settled) << "round " << round;
        }

        // The host's parameter objects keep the values it last sent (a bool set to 0.29 stays
        // 0.29 there), so the plug-in's own state, back byte for byte, is what is compared.
        EXPECT_GT (saved.getSize(), 100u);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostContract,
                          testing::Values (Format { "VST3", QUORVANE_TEST_VST3 }, Format { "LV2", QUORVANE_TEST_LV2 }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (ProcessWide, UpdateCheckHolderLivesExactlyAsLongAsTheLastProcessor)
{
    ASSERT_FALSE (quorvane::update::UpdateCheckHolder::isAlive());

    for (int i = 0; i < 50; ++i) // one after another
    {
        auto p = std::make_unique<QuorvaneEffectsAudioProcessor>();
        EXPECT_TRUE (quorvane::update::UpdateCheckHolder::isAlive());
    }
    EXPECT_FALSE (quorvane::update::UpdateCheckHolder::isAlive());

    std::vector<std::unique_ptr<QuorvaneEffectsAudioProcessor>> alive; // fifty at once
    for (int i = 0; i < 50; ++i)
        alive.push_back (std::make_unique<QuorvaneEffectsAudioProcessor>());
    std::mt19937 rng (29);
    while (! alive.empty())
    {
        EXPECT_TRUE (quorvane::update::UpdateCheckHolder::isAlive());
        alive.erase (alive.begin() + (long) (rng() % alive.size()));
    }
    EXPECT_FALSE (quorvane::update::UpdateCheckHolder::isAlive());
}

TEST (HostContractEditor, EditorOpensAndClosesWhileAudioRuns)
{
    juce::String error;
    auto plugin = quorvane::hosting::loadPlugin (juce::File (QUORVANE_TEST_VST3), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> silent { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (buffer.findMinMax (ch, 0, buffer.getNumSamples()) != juce::Range<float>())
                    silent = false;
            ++blocks;
        }
    });

    for (int i = 0; i < 12; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 900);
        // Each editor lives, its timers running, while the audio thread processes blocks.
        const auto openedAt = blocks.load();
        EXPECT_TRUE (quorvane::test::pumpUntil ([&] { return blocks.load() >= openedAt + 8; })) << i;
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (silent.load()) << "silence in is silence out, editor open or not";
    plugin->releaseResources();
}
