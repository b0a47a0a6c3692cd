#include "presets/FactoryPresets.h"

namespace quorvane::presets
{
void setWithGesture (juce::AudioProcessorParameter& parameter, float normalisedTarget)
{
    if (std::abs (parameter.getValue() - normalisedTarget) < 1.0e-7f)
        return;

    parameter.beginChangeGesture();
    parameter.setValue (normalisedTarget);
    parameter.sendValueChangedMessageToListeners (normalisedTarget);
    parameter.endChangeGesture();
}
} // namespace quorvane::presets

namespace quorvane::effects
{
std::vector<presets::FactoryPreset> tremoloPresets()
{
    // Speeds are positions on the speed scale (0..8), notes are choice indexes.
    return {
        { "Default", {}, {}, {} },
        { "Swirl Tremolo", { { "tremoloOn", 1.0f }, { "tremoloSpeed", 4.5f }, { "tremoloDepth", 70.0f } }, {}, {} },
        { "Slow Pulse", { { "tremoloOn", 1.0f }, { "tremoloSpeed", 2.0f }, { "tremoloDepth", 50.0f } }, {}, {} },
        { "Fast Shimmer", { { "tremoloOn", 1.0f }, { "tremoloSpeed", 7.0f }, { "tremoloDepth", 40.0f } }, {}, {} },
        { "Subtle Movement", { { "tremoloOn", 1.0f }, { "tremoloSpeed", 3.0f }, { "tremoloDepth", 25.0f } }, {}, {} },
        { "Deep Swell", { { "tremoloOn", 1.0f }, { "tremoloSpeed", 1.0f }, { "tremoloDepth", 90.0f } }, {}, {} },
        { "Quarter Pulse",
          { { "tremoloOn", 1.0f }, { "tremoloSync", 1.0f }, { "tremoloNote", 5.0f }, { "tremoloDepth", 80.0f } },
          {},
          {} },
        { "Eighth Chop",
          { { "tremoloOn", 1.0f }, { "tremoloSync", 1.0f }, { "tremoloNote", 2.0f }, { "tremoloDepth", 100.0f } },
          {},
          {} },
        { "Triplet Throb",
          { { "tremoloOn", 1.0f }, { "tremoloSync", 1.0f }, { "tremoloNote", 1.0f }, { "tremoloDepth", 70.0f } },
          {},
          {} },
        { "Stereo Swirl",
          { { "tremoloOn", 1.0f }, { "tremoloSpeed", 3.5f }, { "tremoloDepth", 65.0f }, { "tremoloStereo", 100.0f } },
          {},
          {} },
        { "Square Chop",
          { { "tremoloOn", 1.0f },
            { "tremoloSync", 1.0f },
            { "tremoloNote", 2.0f },
            { "tremoloDepth", 90.0f },
            { "tremoloShape", 85.0f } },
          {},
          {} },
    };
}
} // namespace quorvane::effects
