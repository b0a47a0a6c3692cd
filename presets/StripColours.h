#pragma once

#include <JuceHeader.h>

#include "common/Palette.h"

/** The palette the preset strip and its help overlay share. */
namespace quorvane::presets::colours
{
inline const juce::Colour panel { 0xff0e0a0c };       ///< strip and overlay ground
inline const juce::Colour rule { 0xff3c2d1c };        ///< hairlines
inline const juce::Colour dimLegend { 0xff8c642d };   ///< quiet labels, frames
inline const juce::Colour legend { palette::accent }; ///< printed-legend amber
inline const juce::Colour text { 0xffecd6aa };        ///< names and body text
} // namespace quorvane::presets::colours
