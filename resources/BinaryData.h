#pragma once

// The faceplate artwork, its layout and typeface: for each entry of the resource list, `symbol`
// and `symbolSize` (e.g. cap_red_png, cap_red_pngSize). The definitions are generated at build
// time by the artwork generator (tools/artwork/) into the build tree and compiled into
// `quorvane_resources`. Each array is followed by one zero byte that its size does not count.

#include "resources/ResourceList.h"

namespace BinaryData
{
#define QUORVANE_DECLARE_RESOURCE(symbol, fileName) \
    extern const char* const symbol;                \
    extern const int symbol##Size;
QUORVANE_RESOURCES (QUORVANE_DECLARE_RESOURCE)
#undef QUORVANE_DECLARE_RESOURCE

extern const int namedResourceListSize;
extern const char* const namedResourceList[];
extern const char* const originalFilenames[];

/** The resource with this name (e.g. "cap_red_png"), or nullptr and a size of 0. */
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

/** The file name a resource was made from (e.g. "cap_red.png"), or nullptr. */
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace BinaryData
