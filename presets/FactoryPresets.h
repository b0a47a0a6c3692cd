#pragma once

#include <JuceHeader.h>

#include <utility>
#include <vector>

namespace quorvane::presets
{
/** One row of the compiled-in preset table. Values are plain (in the parameter's own units). */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
    juce::String category;
    juce::String legacyName;
};

/** How presets and keys move a parameter: one host gesture per real change, none when the
    normalised value is already within 1e-7 of the target. */
void setWithGesture (juce::AudioProcessorParameter& parameter, float normalisedTarget);
} // namespace quorvane::presets

namespace quorvane::effects
{
/** The factory table, freshly built on each call. */
std::vector<presets::FactoryPreset> tremoloPresets();
} // namespace quorvane::effects
