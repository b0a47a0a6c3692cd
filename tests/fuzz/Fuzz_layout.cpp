// Arbitrary text as the faceplate layout document: parsing never crashes.

#include "FuzzSupport.h"

#include "editor/FaceplateLayout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The layout is our own embedded document, always valid UTF-8.
    if (size > (1 << 18) || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;
    const auto layout = FaceplateLayout::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    for (const auto& knob : layout.knobs)
        if (knob.labels.size() > size)
            quorvane::fuzz::fail ("more labels than input");
    return 0;
}
