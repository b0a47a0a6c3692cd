/*
 * Holds two independent pieces: a helper that moves one parameter inside a host gesture, and the
 * built-in table of tremolo settings. They work in different units. The table gives plain values,
 * such as a depth of 70, while the helper takes a normalised one, so a value has to be converted
 * on its way from one to the other.
 */
#include "presets/FactoryPresets.h"

#include "state/ParameterIds.h"

namespace quorvane::presets
{
void setWithGesture (juce::AudioProcessorParameter& parameter, float normalisedTarget)
{
    // Leaving before the gesture opens means an unchanged parameter never reaches the host as an
    // empty edit.
    if (std::abs (parameter.getValue() - normalisedTarget) < 1.0e-7f)
        return;

    parameter.beginChangeGesture();
    // setValue alone tells nobody; the call after it passes the same value to the host and the
    // listeners, inside the open gesture.
    parameter.setValue (normalisedTarget);
    parameter.sendValueChangedMessageToListeners (normalisedTarget);
    parameter.endChangeGesture();
}
} // namespace quorvane::presets

namespace quorvane::effects
{
// Rows that switch sync on give a note and no speed, the free-running ones a speed and no note,
// and "Default" lists no values. Every category and legacy name is empty.
std::vector<presets::FactoryPreset> tremoloPresets()
{
    // Speeds are positions on the speed scale (0..8), notes are choice indexes.
    return {
        { "Default", {}, {}, {} },
        { "Swirl Tremolo", { { params::tremoloOn, 1.0f }, { params::tremoloSpeed, 4.5f }, { params::tremoloDepth, 70.0f } }, {}, {} },
        { "Slow Pulse", { { params::tremoloOn, 1.0f }, { params::tremoloSpeed, 2.0f }, { params::tremoloDepth, 50.0f } }, {}, {} },
        { "Fast Shimmer", { { params::tremoloOn, 1.0f }, { params::tremoloSpeed, 7.0f }, { params::tremoloDepth, 40.0f } }, {}, {} },
        { "Subtle Movement", { { params::tremoloOn, 1.0f }, { params::tremoloSpeed, 3.0f }, { params::tremoloDepth, 25.0f } }, {}, {} },
        { "Deep Swell", { { params::tremoloOn, 1.0f }, { params::tremoloSpeed, 1.0f }, { params::tremoloDepth, 90.0f } }, {}, {} },
        { "Quarter Pulse",
          { { params::tremoloOn, 1.0f }, { params::tremoloSync, 1.0f }, { params::tremoloNote, 5.0f }, { params::tremoloDepth, 80.0f } },
          {},
          {} },
        { "Eighth Chop",
          { { params::tremoloOn, 1.0f }, { params::tremoloSync, 1.0f }, { params::tremoloNote, 2.0f }, { params::tremoloDepth, 100.0f } },
          {},
          {} },
        { "Triplet Throb",
          { { params::tremoloOn, 1.0f }, { params::tremoloSync, 1.0f }, { params::tremoloNote, 1.0f }, { params::tremoloDepth, 70.0f } },
          {},
          {} },
        { "Stereo Swirl",
          { { params::tremoloOn, 1.0f }, { params::tremoloSpeed, 3.5f }, { params::tremoloDepth, 65.0f }, { params::tremoloStereo, 100.0f } },
          {},
          {} },
        { "Square Chop",
          { { params::tremoloOn, 1.0f },
            { params::tremoloSync, 1.0f },
            { params::tremoloNote, 2.0f },
            { params::tremoloDepth, 90.0f },
            { params::tremoloShape, 85.0f } },
          {},
          {} },
    };
}
} // namespace quorvane::effects
