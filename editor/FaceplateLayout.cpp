/*
 * Turns a JSON description of a faceplate into a FaceplateLayout of plain numbers, rectangles and
 * strings. Parsing runs top-down: parse() walks the root object, hands nested alternates and
 * meters to their own readers, and those rest on small converters for numbers, points, rectangles
 * and arrays. No step reports an error, because a missing or mistyped value becomes zero, false,
 * an empty string or an empty list. Where a member's own default must survive instead, the key is
 * tested with has() first.
 */
#include "editor/FaceplateLayout.h"

#include <algorithm>

namespace
{
using Rect = FaceplateLayout::Rect;

float number (const juce::var& v)
{
    // Strings and booleans fall through to 0, so "12" in quotes does not count as 12.
    if (v.isDouble() || v.isInt() || v.isInt64())
        return (float) (double) v;
    return 0.0f;
}

// Tells an absent key from one that holds 0, which number() cannot do. A key set to null still
// counts as present.
bool has (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return o->hasProperty (key);
    return false;
}

Rect rect (const juce::var& v)
{
    return { number (v["x"]), number (v["y"]), number (v["w"]), number (v["h"]) };
}

juce::Point<float> point (const juce::var& v)
{
    return { number (v["x"]), number (v["y"]) };
}

// The reference points into v or to the shared empty array, so v must outlive its use.
const juce::Array<juce::var>& elements (const juce::var& v)
{
    static const juce::Array<juce::var> none;
    if (auto* a = v.getArray())
        return *a;
    return none;
}

std::vector<Rect> labelRects (const juce::var& v)
{
    std::vector<Rect> result;
    for (auto& label : elements (v))
        result.push_back (rect (label["rect"]));
    return result;
}

std::vector<Rect> plainRects (const juce::var& v)
{
    std::vector<Rect> result;
    for (auto& r : elements (v))
        result.push_back (rect (r));
    return result;
}

/** Element i of a two-number array, 0 where the array is short or not an array. */
float element (const juce::var& v, int i)
{
    auto& a = elements (v);
    return i < a.size() ? number (a.getReference (i)) : 0.0f;
}

juce::uint32 opaqueColour (const juce::var& v)
{
    // Forces alpha to 0xff: "1a2b3c" becomes 0xff1a2b3c, and a missing colour becomes opaque
    // black.
    return (juce::uint32) v.toString().getHexValue32() | 0xff000000u;
}

FaceplateLayout::Knob::Alternate readAlternate (const juce::var& v)
{
    FaceplateLayout::Knob::Alternate a;
    a.param = v["param"].toString();
    a.switchParam = v["switch"].toString();
    // Without the key, showFrom keeps the default from its declaration rather than dropping to 0.
    if (has (v, "showFrom"))
        a.showFrom = number (v["showFrom"]);
    a.reversed = (bool) v["reversed"];
    a.labels = labelRects (v["labels"]);
    a.patches = plainRects (v["patches"]);
    return a;
}

FaceplateLayout::Meter readMeter (const juce::var& v)
{
    FaceplateLayout::Meter m;
    m.present = true;
    m.rect = rect (v["rect"]);
    m.face = rect (v["face"]);
    m.pivot = point (v["pivot"]);
    m.needleLength = number (v["needleLength"]);
    m.needleWidth = number (v["needleWidth"]);
    m.hubRadius = number (v["hubRadius"]);
    m.cornerRadius = number (v["cornerRadius"]);
    m.needleColour = opaqueColour (v["needleColour"]);
    m.hubColour = opaqueColour (v["hubColour"]);

    const auto& sweep = v["sweepDegrees"];
    m.sweepStart = element (sweep, 0);
    // Keeps the end from falling below the start: [40, -40] gives 40 for both, an empty sweep.
    m.sweepEnd = std::max (element (sweep, 1), m.sweepStart);

    for (auto& t : elements (v["tickValues"]))
        m.tickValues.push_back (number (t));

    // referenceDbfs is read only together with a range; without one, all the VU members keep their
    // defaults.
    if (has (v, "vuRange"))
    {
        const auto& range = v["vuRange"];
        m.hasVuRange = true;
        m.vuLow = element (range, 0);
        m.vuHigh = std::max (element (range, 1), m.vuLow);
        m.referenceDbfs = number (v["referenceDbfs"]);
    }
    return m;
}
} // namespace

FaceplateLayout FaceplateLayout::parse (const juce::String& jsonText)
{
    // Malformed text yields a void var, so every lookup below finds nothing and the layout comes
    // back with zero sizes and no controls.
    const auto root = juce::JSON::parse (jsonText);

    FaceplateLayout layout;
    layout.width = number (root["width"]);
    layout.height = number (root["height"]);
    layout.assetScale = number (root["assetScale"]);

    // Needs at least as many keys as Knob has alternate slots, since the slot index below reads
    // this table.
    static const char* const alternateKeys[] = { "alternate", "alternate2", "alternate3", "alternate4" };

    for (auto& k : elements (root["knobs"]))
    {
        Knob knob;
        knob.param = k["param"].toString();
        knob.colour = k["colour"].toString();
        knob.centre = point (k["centre"]);
        knob.scale = number (k["scale"]);
        knob.hitRadius = number (k["hitRadius"]);
        knob.reversed = (bool) k["reversed"];
        knob.labels = labelRects (k["labels"]);

        // Each key fills its own slot, so "alternate2" without "alternate" leaves slot 0
        // untouched.
        for (size_t slot = 0; slot < knob.alternates.size(); ++slot)
            if (has (k, alternateKeys[slot]))
                knob.alternates[slot] = readAlternate (k[alternateKeys[slot]]);

        layout.knobs.push_back (std::move (knob));
    }

    for (auto& b : elements (root["buttons"]))
        layout.buttons.push_back ({ b["param"].toString(), rect (b["rect"]) });

    for (auto& s : elements (root["switches"]))
        layout.switches.push_back ({ s["param"].toString(), rect (s["slot"]) });

    if (has (root, "meter"))
        layout.meter = readMeter (root["meter"]);
    if (has (root, "outputMeter"))
        layout.outputMeter = readMeter (root["outputMeter"]);

    return layout;
}
