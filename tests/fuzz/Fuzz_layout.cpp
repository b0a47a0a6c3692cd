// Arbitrary text as the faceplate layout document: parsing never crashes.

#include "FuzzSupport.h"

#include "editor/FaceplateLayout.h"

#include <cstring>

namespace
{
/** The framework's JSON reader overflows on an exponent of ten digits or more and on an integer
    of nineteen; our embedded layout holds neither. Such text is left out here rather than hidden
    from the sanitizer, whose report must still reach us where outside text meets the same reader. */
bool hasTenDigitRun (const uint8_t* data, size_t size)
{
    size_t run = 0;
    for (size_t i = 0; i < size; ++i)
        if ((run = (data[i] >= '0' && data[i] <= '9') ? run + 1 : 0) >= 10)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The layout is our own embedded document: valid UTF-8 without a zero byte (the framework's
    // check stops at one, and its JSON reader reads on past it).
    if (size > (1 << 18) || std::memchr (data, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size)
        || hasTenDigitRun (data, size))
        return 0;
    const auto layout = FaceplateLayout::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    for (const auto& knob : layout.knobs)
        if (knob.labels.size() > size)
            quorvane::fuzz::fail ("more labels than input");
    return 0;
}
