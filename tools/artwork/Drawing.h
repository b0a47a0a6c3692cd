#pragma once

#include "tools/artwork/Geometry.h"

namespace quorvane::artwork
{
/** The face and its overlays, at `assetScale` pixels per layout unit. */
struct Pictures
{
    juce::Image face, lit, alt, litAlt;
};

/** The printed panel, its lit legends, the speed knob's note scale and that scale lit. */
Pictures drawFace (const Face& face);

struct CapColours
{
    juce::Colour body, deep, shine, pointer;
};

/** A moulded cap, pointer straight up, 258 pixels square. */
juce::Image drawCap (CapColours c);

/** A knurled aluminium cap with a spun top, 174 pixels square. */
juce::Image drawKnurledCap();

/** Fixed shading laid over the turning cap: a soft highlight at the upper left. */
juce::Image drawCapLight();

/** 25 frames of a chrome bat lever from up (or left) to down (or right), seen in perspective. */
juce::Image drawLeverStrip (bool horizontal);
} // namespace quorvane::artwork
