#pragma once

#include <JuceHeader.h>

#include <optional>

namespace quorvane::params
{
// Host order: index 0 first. These strings name the parameters in states, presets and layouts.
inline constexpr const char* tremoloOn = "tremoloOn";
inline constexpr const char* tremoloSpeed = "tremoloSpeed";
inline constexpr const char* tremoloNote = "tremoloNote";
inline constexpr const char* tremoloSync = "tremoloSync";
inline constexpr const char* tremoloDepth = "tremoloDepth";
inline constexpr const char* tremoloShape = "tremoloShape";
inline constexpr const char* tremoloStereo = "tremoloStereo";
inline constexpr const char* tremoloBalance = "tremoloBalance";
inline constexpr const char* tremoloDrive = "tremoloDrive";
inline constexpr const char* tremoloCrossover = "tremoloCrossover";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* masterBypass = "masterBypass";

inline constexpr std::array<const char*, 12> allIds { tremoloOn, tremoloSpeed, tremoloNote, tremoloSync,
                                                      tremoloDepth, tremoloShape, tremoloStereo, tremoloBalance,
                                                      tremoloDrive, tremoloCrossover, outputGain, masterBypass };

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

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
} // namespace quorvane::params
