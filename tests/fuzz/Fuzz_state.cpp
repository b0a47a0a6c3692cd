// Arbitrary bytes as a saved host state. Invariants: no crash or leak; every parameter within its
// range afterwards; a rejected block changes nothing; a state saved after a restore restores to the
// same parameters, and saving it again gives the same bytes.

#include "FuzzProcessor.h"

#include "state/StateXml.h"

namespace
{
std::vector<float> plainValues (QuorvaneEffectsAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto v = ranged->getValue();
        if (! (v >= 0.0f && v <= 1.0f))
            quorvane::fuzz::fail ("parameter outside its range");
        values.push_back (ranged->convertFrom0to1 (v));
    }
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1 << 20))
        return 0;

    // One restores the input, the other what the first saves.
    static auto& first = *new quorvane::fuzz::ReusedProcessor();
    static auto& other = *new quorvane::fuzz::ReusedProcessor();

    auto& processor = first.reset();
    const auto& before = first.freshState();
    processor.setStateInformation (data, (int) size);
    const auto restored = plainValues (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Parsed again only when the state changed: most inputs are rejected and change nothing.
    if (saved != before && quorvane::state::parseStateBlock (data, (int) size) == nullptr)
        quorvane::fuzz::fail ("a rejected block changed the state");

    auto& second = other.reset();
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    if (plainValues (second) != restored)
        quorvane::fuzz::fail ("a saved state restored to other parameters");

    juce::MemoryBlock again;
    second.getStateInformation (again);
    if (again != saved)
        quorvane::fuzz::fail ("saving a restored state gave other bytes");
    return 0;
}
