#pragma once

#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"

namespace quorvane::fuzz
{
/** One processor for the whole fuzzing process, put back to the state a new one has before every
    input: building a processor per input cost far more than the input itself. Made once with
    `new` and never destroyed, so nothing of it runs while the process exits. Message thread (the
    fuzzer's own, which never runs the message loop, so no timer of the processor fires). */
class ReusedProcessor
{
public:
    ReusedProcessor()
    {
        // The framework's tree tells its listeners of a parameter's first restored value even when
        // it equals the running one, and writes it back; later ones only when it moved. No reset
        // can undo that first time, so it is spent here: every input meets a processor whose
        // parameters have all moved, as in any processor that has been in use.
        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            parameter->setValueNotifyingHost (value < 0.5f ? 1.0f : 0.0f);
            parameter->setValueNotifyingHost (value);
        }
        processor.mirrorInAndPower();
        processor.getStateInformation (fresh);
        freshValues = values();
    }

    /** Restores the new processor's state and checks that it did, so no input reaches the next:
        the saved state holds every parameter, the current preset and whether it is modified, and
        the locked identifiers; restoring it also records the snapshot a new processor takes, and
        the pass of the IN/POWER mirror clears the change it saw (the restored pair needs none).
        Only a host's program choice, which no target makes, would see that a state was restored. */
    QuorvaneEffectsAudioProcessor& reset()
    {
        processor.setStateInformation (fresh.getData(), (int) fresh.getSize());
        processor.mirrorInAndPower();

        juce::MemoryBlock now;
        processor.getStateInformation (now);
        if (now != fresh || values() != freshValues || processor.presetManager.isModified()
            || processor.presetManager.getCurrent().file != juce::File())
            fail ("a reset did not restore a new processor's state");
        return processor;
    }

    /** The state a new processor saves. */
    const juce::MemoryBlock& freshState() const noexcept { return fresh; }

private:
    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* parameter : processor.getParameters())
            v.push_back (parameter->getValue());
        return v;
    }

    QuorvaneEffectsAudioProcessor processor;
    juce::MemoryBlock fresh;
    std::vector<float> freshValues;
};
} // namespace quorvane::fuzz
