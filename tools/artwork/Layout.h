#pragma once

#include "tools/artwork/Geometry.h"

namespace quorvane::artwork
{
/** The layout document of the face ("layout.json"): every value that fits in a short line kept on
    one line, numbers to hundredths, ending in a newline. */
juce::String writeLayout (const Face& face);
} // namespace quorvane::artwork
