#pragma once

#include "tools/artwork/Geometry.h"

#include <map>

namespace quorvane::artwork
{
/** The application and bundle icon: the speed knob with its red cap and printed scale, cut from
    the face picture onto a rounded square; one picture per size in pixels. */
std::map<int, juce::Image> drawIcons (const Face& face, const juce::Image& facePicture, const juce::Image& redCap);

/** The sizes drawn: Windows' icon sizes and the desktop's hicolor sizes. */
inline constexpr int iconSizes[] = { 16, 24, 32, 48, 64, 128, 256 };
} // namespace quorvane::artwork
