#pragma once

// The faceplate artwork, its layout and typeface. The definitions are generated at build time
// by tools/ArtworkGenerator.cpp into the build tree and compiled into `quorvane_resources`.
// Each array is followed by one zero byte that its size does not count.

namespace BinaryData
{
extern const char* const panel_bg_jpg;
extern const int panel_bg_jpgSize;
extern const char* const panel_lit_png;
extern const int panel_lit_pngSize;
extern const char* const panel_alt_png;
extern const int panel_alt_pngSize;
extern const char* const panel_lit_alt_png;
extern const int panel_lit_alt_pngSize;
extern const char* const cap_red_png;
extern const int cap_red_pngSize;
extern const char* const cap_dark_png;
extern const int cap_dark_pngSize;
extern const char* const cap_blue_png;
extern const int cap_blue_pngSize;
extern const char* const cap_knurl_png;
extern const int cap_knurl_pngSize;
extern const char* const cap_light_png;
extern const int cap_light_pngSize;
extern const char* const toggle_vertical_png;
extern const int toggle_vertical_pngSize;
extern const char* const toggle_horizontal_png;
extern const int toggle_horizontal_pngSize;
extern const char* const layout_json;
extern const int layout_jsonSize;
extern const char* const ArchivoNarrowBold_ttf;
extern const int ArchivoNarrowBold_ttfSize;

extern const int namedResourceListSize;
extern const char* const namedResourceList[];
extern const char* const originalFilenames[];

/** The resource with this name (e.g. "cap_red_png"), or nullptr and a size of 0. */
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

/** The file name a resource was made from (e.g. "cap_red.png"), or nullptr. */
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace BinaryData
