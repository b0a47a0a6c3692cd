/*
 * Runs processBlock and prepareToPlay under a heap allocation counter and expects none, over a
 * range of channel counts, sample rates, block sizes and parameter values. A play head that seeks
 * and sometimes has no position feeds the processor changing transport data. The file also checks
 * that an unprepared processor leaves its buffer alone, and that the counter itself notices
 * allocations, since the zero counts rest on it.
 */
#include "AllocationCounter.h"
#include "TestSupport.h"

#include "state/Parameters.h"

#include <random>

using namespace quorvane;

namespace
{
/** A play head whose position jumps around, as a host's does when the user seeks. */
class JumpingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        ++calls;
        // Every third call reports no position at all. Otherwise the call number sets the values:
        // call 1 gives 97 bpm at quarter note 919 / 3, stopped, and call 2 gives 134 bpm at 838 /
        // 3, playing.
        if (calls % 3 == 0)
            return {};
        PositionInfo info;
        info.setBpm (60.0 + (calls * 37) % 200);
        info.setPpqPosition ((calls * 7919) % 1000 / 3.0);
        info.setIsPlaying (calls % 2 == 0);
        return info;
    }

    mutable int calls = 0;
};
} // namespace

TEST (Realtime, ProcessBlockAllocatesNothing)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const auto channels : { 1, 2 })
        for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            QuorvaneEffectsAudioProcessor processor;
            if (channels == 1)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (juce::AudioChannelSet::mono());
                layout.outputBuses.add (juce::AudioChannelSet::mono());
                ASSERT_TRUE (processor.setBusesLayout (layout));
            }
            JumpingPlayHead playHead;
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (rate, 512);

            juce::AudioBuffer<float> buffer (channels, 8192);
            juce::MidiBuffer midi;
            // The processor was prepared for 512 samples, so the last two sizes are larger than
            // announced and must still be handled without allocating.
            for (const auto size : { 1, 2, 31, 32, 33, 100, 512, 4096, 8192 })
            {
                // New parameter values and input are set before the counter starts, so only the
                // work of processBlock itself is counted.
                for (auto* p : processor.getParameters())
                    p->setValueNotifyingHost (unit (rng));
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < size; ++i)
                        buffer.setSample (ch, i, unit (rng) * 2.0f - 1.0f);

                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, size);
                // Kept outside the scope so that the counter has ended before the test macros,
                // which may allocate, use the number.
                std::size_t allocations = 0;
                {
                    test::ScopedAllocationCounter counter;
                    processor.processBlock (view, midi);
                    allocations = counter.count();
                }
                EXPECT_EQ (allocations, 0u) << channels << " ch, " << rate << " Hz, " << size << " samples";
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < size; ++i)
                        ASSERT_TRUE (std::isfinite (view.getSample (ch, i)));
            }
            processor.setPlayHead (nullptr);
        }
}

// The LV2 client prepares the processor again on the audio thread, as the processor allows.
TEST (Realtime, PreparingAgainAllocatesNothing)
{
    QuorvaneEffectsAudioProcessor processor;
    ASSERT_TRUE (processor.mayPrepareOnAudioThread());
    processor.prepareToPlay (48000.0, 512);
    for (const auto rate : { 48000.0, 44100.0, 192000.0 })
    {
        std::size_t allocations = 0;
        {
            test::ScopedAllocationCounter counter;
            processor.prepareToPlay (rate, 512);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u) << rate << " Hz";
    }
}

TEST (Realtime, UnpreparedProcessorPassesAudioUntouched)
{
    QuorvaneEffectsAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    // The right channel climbs to 63, far above full scale, so any limiting would show as well.
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, std::sin ((float) i)), buffer.setSample (1, i, (float) i);
    juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), copy.getSample (ch, i));
}

TEST (Realtime, TheCounterSeesAllocations)
{
    test::ScopedAllocationCounter counter;
    // Two allocations at least: the vector object and its storage for 100 ints.
    auto p = std::make_unique<std::vector<int>> (100);
    EXPECT_GE (counter.count(), 2u);
}
