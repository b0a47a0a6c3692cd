#pragma once

#include <cstdint>

/** The colours that more than one part of the product paints with, as 0xAARRGGBB: the faceplate's
    widgets, the preset strip, the update notice, the artwork generator and the render gallery
    all take them from here, so the printed legends and what is drawn over them cannot drift
    apart. */
namespace quorvane::palette
{
inline constexpr std::uint32_t backdrop = 0xFF140D10;        ///< round the faceplate; the gallery's ground
inline constexpr std::uint32_t popupBackground = 0xFF1C262E; ///< value bubbles and tooltips; the gallery's panels
inline constexpr std::uint32_t accent = 0xFFEBA73A;          ///< printed-legend amber: legends, strip controls, plot text
inline constexpr std::uint32_t litLegend = 0xFFFFD48A;       ///< a legend lit from behind; tooltip text
inline constexpr std::uint32_t printedText = 0xFFE8A83F;     ///< lines printed on the faceplate: serial, update notice
inline constexpr std::uint32_t focusRing = 0xFFFFC65A;       ///< every outline that shows the keyboard focus
} // namespace quorvane::palette
