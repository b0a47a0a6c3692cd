#pragma once

#include <JuceHeader.h>

#include "dsp/Controls.h"
#include "state/ParameterIds.h"

#include <array>
#include <optional>

namespace quorvane::params
{
// Text forms shown by hosts and the editor; each takes the plain value.
juce::String speedText (float position);
juce::String shapeText (float value);
juce::String balanceText (float value);
juce::String crossoverText (float hz);

// Typed text back to a plain value: every text form above, and plain numbers in the unit the
// text shows (hertz for speed and crossover), with or without the unit, any case and spacing.
// Empty when the text cannot be read, so the parameter keeps its value.
std::optional<float> speedFromText (const juce::String& text);
std::optional<float> shapeFromText (const juce::String& text);
std::optional<float> balanceFromText (const juce::String& text);
std::optional<float> crossoverFromText (const juce::String& text);
std::optional<float> numberFromText (const juce::String& text, const juce::String& unit);
std::optional<int> noteFromText (const juce::String& text);
std::optional<bool> switchFromText (const juce::String& text);

/** 200..2000 Hz, logarithmic, whole hertz. */
juce::NormalisableRange<float> crossoverRange();

enum class Kind
{
    toggle, ///< off or on, plain 0 or 1; reads "on", "yes", "true" and their opposites
    number, ///< a float over its range
    choice  ///< an index into `noteDivisions`, named and read by its names
};

/** One host parameter as hosts keep it in projects (identifier with version hint 1), and the
    field of the chain's controls that its plain value feeds. */
struct Parameter
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, step; ///< plain; step 0 is continuous
    float defaultValue;     ///< plain
    const char* label;
    /** Null: the framework's text. */
    juce::String (*text) (float plain);
    /** Null: the kind's own reading; for a number, a number with or without `label`. */
    std::optional<float> (*fromText) (const juce::String& text);
    /** Null: linear from start to end by step; otherwise its own mapping and snapping. */
    juce::NormalisableRange<float> (*range)();
    float dsp::Controls::*control;
};

namespace rows
{
    constexpr Parameter toggle (const char* id, const char* name, bool on, float dsp::Controls::*control)
    {
        return { id, name, Kind::toggle, 0.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f, "", nullptr, nullptr, nullptr, control };
    }

    constexpr Parameter note (const char* id, const char* name, int index, float dsp::Controls::*control)
    {
        const auto last = (float) (noteDivisions.size() - 1);
        return { id, name, Kind::choice, 0.0f, last, 1.0f, (float) index, "", nullptr, nullptr, nullptr, control };
    }

    constexpr Parameter number (const char* id, const char* name, float start, float end, float step, float def,
                                const char* label, float dsp::Controls::*control,
                                juce::String (*text) (float) = nullptr,
                                std::optional<float> (*fromText) (const juce::String&) = nullptr,
                                juce::NormalisableRange<float> (*range)() = nullptr)
    {
        return { id, name, Kind::number, start, end, step, def, label, text, fromText, range, control };
    }
} // namespace rows

/** The parameters in host order, index 0 first: the one place that describes them. Hosts keep
    identifiers, order, ranges and defaults in projects, and states and presets carry the
    identifiers, so none of them changes without a migration. */
inline constexpr std::array<Parameter, 12> table { {
    rows::toggle (tremoloOn, "Tremolo", true, &dsp::Controls::tremoloOn),
    rows::number (tremoloSpeed, "Tremolo Speed", 0.0f, 8.0f, 0.0f, 4.0f, "", &dsp::Controls::tremoloSpeed,
                  speedText, speedFromText),
    rows::note (tremoloNote, "Tremolo Note", 2, &dsp::Controls::tremoloNote),
    rows::toggle (tremoloSync, "Tremolo Sync", false, &dsp::Controls::tremoloSync),
    rows::number (tremoloDepth, "Tremolo Depth", 0.0f, 100.0f, 1.0f, 60.0f, "%", &dsp::Controls::tremoloDepth),
    rows::number (tremoloShape, "Tremolo Shape", 0.0f, 100.0f, 1.0f, 0.0f, "", &dsp::Controls::tremoloShape,
                  shapeText, shapeFromText),
    rows::number (tremoloStereo, "Tremolo Stereo", 0.0f, 100.0f, 1.0f, 0.0f, "%", &dsp::Controls::tremoloStereo),
    rows::number (tremoloBalance, "Tremolo Balance", -100.0f, 100.0f, 1.0f, 0.0f, "",
                  &dsp::Controls::tremoloBalance, balanceText, balanceFromText),
    rows::number (tremoloDrive, "Tremolo Drive", 0.0f, 100.0f, 1.0f, 0.0f, "%", &dsp::Controls::tremoloDrive),
    rows::number (tremoloCrossover, "Tremolo Crossover", 200.0f, 2000.0f, 1.0f, 900.0f, "Hz",
                  &dsp::Controls::tremoloCrossover, crossoverText, crossoverFromText, crossoverRange),
    rows::number (outputGain, "Output", -12.0f, 12.0f, 0.1f, 0.0f, "dB", &dsp::Controls::outputGain),
    rows::toggle (masterBypass, "Bypass", false, &dsp::Controls::masterBypass),
} };

/** The table's parameters, in its order. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace quorvane::params
