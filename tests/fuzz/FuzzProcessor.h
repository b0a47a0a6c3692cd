#pragma once

#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"
#include "state/StateXml.h"

namespace quorvane::fuzz
{
/** One processor for the whole fuzzing process, put back to the same state before every input:
    building a processor per input cost more than the input itself. Made once with `new` and never
    destroyed, so nothing of it runs while the process exits. Message thread (the fuzzer's own,
    which never runs the message loop, so no timer of the processor fires). */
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

        // The starting state is a new processor's own, restored once as a host would.
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        processor.getStateInformation (fresh);
        freshXml = state::parseStateBlock (fresh.getData(), (int) fresh.getSize());
        freshTree = processor.parameters.copyState();
        freshValues = values();
        freshCurrent = processor.presetManager.getCurrent();
        if (freshXml == nullptr || processor.presetManager.isModified())
            fail ("a new processor's state does not restore");
    }

    /** Puts back the starting state and checks that it did, so no input reaches the next: the
        parameter tree (values and every stored attribute), the preset bookkeeping (current preset,
        its snapshot, locked identifiers) and the IN/POWER mirror's pending change (the restored
        pair needs none). Cheaper than restoring the saved bytes, and the same: the tree is the one
        they restored to. Only a host's program choice, which no target makes, would see whether a
        state was restored since. */
    QuorvaneEffectsAudioProcessor& reset()
    {
        processor.parameters.replaceState (freshTree.createCopy());
        processor.presetManager.restoreState (*freshXml);
        processor.mirrorInAndPower();

        const auto current = processor.presetManager.getCurrent();
        if (! processor.parameters.copyState().isEquivalentTo (freshTree) || values() != freshValues
            || current.name != freshCurrent.name || current.index != freshCurrent.index
            || current.file != freshCurrent.file || processor.presetManager.isModified()
            || ! processor.presetManager.getLockedIds().isEmpty())
            fail ("a reset did not restore the starting state");
        return processor;
    }

    /** The bytes the starting state saves as. */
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
    std::unique_ptr<juce::XmlElement> freshXml;
    juce::ValueTree freshTree;
    std::vector<float> freshValues;
    presets::PresetManager::Current freshCurrent;
};
} // namespace quorvane::fuzz
