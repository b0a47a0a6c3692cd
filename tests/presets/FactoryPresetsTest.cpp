/*
 * Checks the built-in tremolo presets, first as a table and then by loading rows into a live
 * processor. The expected values are written out here by hand, so a change to the table has to be
 * repeated in the tests. Loading is checked through the parameters' plain values and through what
 * the preset manager reports as current. Listeners on the parameters show whether a load or a
 * single set announces a change to the host.
 */
#include "PresetTestSupport.h"

using namespace quorvane;
using test::plain;

namespace
{
// Keeps the events of one parameter as text, in the order they came. The parameter's index is
// ignored, so telling parameters apart takes a log for each.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { events.push_back ("value " + juce::String (v)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
    std::vector<juce::String> events;
};

// Plain values, not normalised ones, that a parameter must return to when a row does not name it.
// masterBypass is left out because loading must not touch it.
const std::map<juce::String, float> defaults { { "tremoloOn", 1.0f },        { "tremoloSpeed", 4.0f },
                                               { "tremoloNote", 2.0f },      { "tremoloSync", 0.0f },
                                               { "tremoloDepth", 60.0f },    { "tremoloShape", 0.0f },
                                               { "tremoloStereo", 0.0f },    { "tremoloBalance", 0.0f },
                                               { "tremoloDrive", 0.0f },     { "tremoloCrossover", 900.0f },
                                               { "outputGain", 0.0f } };
} // namespace

// Rows are compared as ordered lists of pairs, so the order of values within a row counts as well
// as the order of rows.
TEST (FactoryPresets, TableHoldsTheElevenRowsInOrder)
{
    using V = std::vector<std::pair<juce::String, float>>;
    const std::vector<std::pair<juce::String, V>> expected {
        { "Default", {} },
        { "Swirl Tremolo", { { "tremoloOn", 1 }, { "tremoloSpeed", 4.5f }, { "tremoloDepth", 70 } } },
        { "Slow Pulse", { { "tremoloOn", 1 }, { "tremoloSpeed", 2 }, { "tremoloDepth", 50 } } },
        { "Fast Shimmer", { { "tremoloOn", 1 }, { "tremoloSpeed", 7 }, { "tremoloDepth", 40 } } },
        { "Subtle Movement", { { "tremoloOn", 1 }, { "tremoloSpeed", 3 }, { "tremoloDepth", 25 } } },
        { "Deep Swell", { { "tremoloOn", 1 }, { "tremoloSpeed", 1 }, { "tremoloDepth", 90 } } },
        { "Quarter Pulse", { { "tremoloOn", 1 }, { "tremoloSync", 1 }, { "tremoloNote", 5 }, { "tremoloDepth", 80 } } },
        { "Eighth Chop", { { "tremoloOn", 1 }, { "tremoloSync", 1 }, { "tremoloNote", 2 }, { "tremoloDepth", 100 } } },
        { "Triplet Throb", { { "tremoloOn", 1 }, { "tremoloSync", 1 }, { "tremoloNote", 1 }, { "tremoloDepth", 70 } } },
        { "Stereo Swirl",
          { { "tremoloOn", 1 }, { "tremoloSpeed", 3.5f }, { "tremoloDepth", 65 }, { "tremoloStereo", 100 } } },
        { "Square Chop",
          { { "tremoloOn", 1 },
            { "tremoloSync", 1 },
            { "tremoloNote", 2 },
            { "tremoloDepth", 90 },
            { "tremoloShape", 85 } } },
    };

    const auto table = effects::tremoloPresets();
    // Fatal on a mismatch, because the loop indexes expected by the table's size.
    ASSERT_EQ (table.size(), expected.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (table[i].name, expected[i].first);
        EXPECT_EQ (table[i].values, expected[i].second);
        EXPECT_TRUE (table[i].category.isEmpty());
        EXPECT_TRUE (table[i].legacyName.isEmpty());
    }
}

// Uses a new processor for each row, with depth free and then locked, so one row's result cannot
// carry over to the next.
TEST (FactoryPresets, EveryRowAppliedOverMovedKnobsRestoresDefaultsExceptInPowerAndLocked)
{
    const auto table = effects::tremoloPresets();
    for (const bool lockDepth : { false, true })
    {
        for (int index = 0; index < (int) table.size(); ++index)
        {
            SCOPED_TRACE (juce::String (index) + (lockDepth ? " depth locked" : ""));
            QuorvaneEffectsAudioProcessor processor;
            if (lockDepth)
                processor.presetManager.setLockedIds (juce::StringArray ("tremoloDepth"));
            // Start from a different row too, so rows do not inherit from one another.
            processor.presetManager.loadFactory ((index + 5) % (int) table.size());
            // Moves the knobs off the values that the first load left, so a parameter the second
            // load forgets to reset shows up.
            test::moveEveryKnob (processor);
            // Read after the move: these are the values the load has to leave alone.
            const auto bypassBefore = plain (processor, "masterBypass");
            const auto inBefore = plain (processor, "tremoloOn");
            const auto depthBefore = plain (processor, "tremoloDepth");

            processor.presetManager.loadFactory (index);

            // Built in layers where the later one wins: defaults, then the row, then the lock and
            // IN. For "Deep Swell" with depth locked, the default 60 becomes 90 and then goes back
            // to the depth before the load.
            auto expected = defaults;
            for (const auto& [id, value] : table[(size_t) index].values)
                expected[id] = value;
            if (lockDepth)
                expected["tremoloDepth"] = depthBefore;
            expected["tremoloOn"] = inBefore; // rows name IN, but a preset never switches the effect

            for (const auto& [id, value] : expected)
                EXPECT_NEAR (plain (processor, id.toRawUTF8()), value, 1e-4) << id;
            // Compared exactly, since an untouched parameter has no rounding to allow for.
            EXPECT_EQ (plain (processor, "masterBypass"), bypassBefore);
            EXPECT_EQ (processor.presetManager.getCurrentName(), table[(size_t) index].name);
            EXPECT_EQ (processor.presetManager.getCurrent().index, index);
            EXPECT_EQ (processor.presetManager.getCurrent().file, juce::File());
            // Holds with depth locked too: a depth kept from before the load does not count as a
            // modification.
            EXPECT_FALSE (processor.presetManager.isModified());
        }
    }
}

// A refused load must keep the values, the current preset and the modified mark.
TEST (FactoryPresets, IndexesOutsideTheTableChangeNothing)
{
    QuorvaneEffectsAudioProcessor processor;
    processor.presetManager.loadFactory (4);
    // Makes the preset modified, so a refused load that cleared the mark would be caught.
    test::setPlain (processor, "tremoloDrive", 30.0f);
    const auto before = test::normalisedValues (processor);

    // The table's rows are 0 to 10, so -1 and 11 are the nearest indexes outside it.
    for (const int index : { -1, 11, 1000 })
    {
        processor.presetManager.loadFactory (index);
        EXPECT_EQ (test::normalisedValues (processor), before) << index;
        EXPECT_EQ (processor.presetManager.getCurrentName(), "Subtle Movement");
        EXPECT_EQ (processor.presetManager.getCurrent().index, 4);
        EXPECT_TRUE (processor.presetManager.isModified());
    }
}

TEST (FactoryPresets, GestureOnlyWhenTheValueReallyChanges)
{
    QuorvaneEffectsAudioProcessor processor;
    auto& speed = test::param (processor, "tremoloSpeed");
    GestureLog log;
    speed.addListener (&log);

    const auto current = speed.getValue();
    // A difference of 0.5e-7 in the normalised value counts as none, so not even an empty gesture
    // is sent.
    presets::setWithGesture (speed, current + 0.5e-7f);
    EXPECT_TRUE (log.events.empty());

    presets::setWithGesture (speed, 0.25f);
    // The value has to fall between begin and end, and to arrive once.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "begin", "value 0.25", "end" }));
    EXPECT_FLOAT_EQ (plain (processor, "tremoloSpeed"), 2.0f);

    // A fresh processor already holds "Default": applying it moves nothing.
    speed.removeListener (&log);
    QuorvaneEffectsAudioProcessor fresh;
    // The parameters keep plain pointers to the logs. Holding each log by unique_ptr keeps its
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<GestureLog>> logs;
    for (auto* p : fresh.presetManager.rangedParameters())
        p->addListener (logs.emplace_back (std::make_unique<GestureLog>()).get());
    fresh.presetManager.loadFactory (0);
    for (size_t i = 0; i < logs.size(); ++i)
    {
        EXPECT_TRUE (logs[i]->events.empty()) << i;
        // The logs are destroyed before the processor, so they are taken off its parameters first.
        // Log i belongs to parameter i because both loops go through rangedParameters() in the
        // same order.
        fresh.presetManager.rangedParameters()[i]->removeListener (logs[i].get());
    }
}
