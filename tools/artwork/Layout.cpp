/*
 * Turns a finished Face into JSON text in two passes. The first builds a tree of juce var values
 * from the geometry, and the second walks that tree recursively and decides where lines break.
 * Neither pass keeps state between calls, so the text depends on nothing but the Face passed in.
 * The tree holds positions, sizes, names and parameter ids; the ink paths in the Face are left
 * out, since they are for the pictures.
 */
#include "tools/artwork/Layout.h"

#include <cmath>

using namespace juce;

namespace quorvane::artwork
{
namespace
{
var describe (const Face& face)
{
    // Each DynamicObject made here is reference counted: wrapping it in a var takes ownership, so
    // none is deleted by hand.
    auto rectVar = [] (Rectangle<float> r)
    {
        auto* o = new DynamicObject();
        o->setProperty ("x", round2 (r.getX()));
        o->setProperty ("y", round2 (r.getY()));
        o->setProperty ("w", round2 (r.getWidth()));
        o->setProperty ("h", round2 (r.getHeight()));
        return var (o);
    };
    auto pointVar = [] (Point<float> p)
    {
        auto* o = new DynamicObject();
        o->setProperty ("x", round2 (p.x));
        o->setProperty ("y", round2 (p.y));
        return var (o);
    };
    // Only a legend's text and box go out; its angle, mark and ink stay behind in the Face.
    auto labelsVar = [&] (const Scale& s)
    {
        Array<var> labels;
        for (auto& l : s.legends)
        {
            auto* o = new DynamicObject();
            o->setProperty ("text", l.text);
            o->setProperty ("rect", rectVar (l.box));
            labels.add (var (o));
        }
        return var (labels);
    };
    auto named = [&] (const String& text, Rectangle<float> r)
    {
        auto* o = new DynamicObject();
        o->setProperty ("text", text);
        o->setProperty ("rect", rectVar (r));
        return var (o);
    };

    // Properties keep the order in which they are set, and toJsonText writes them in that order,
    // so moving a setProperty call reorders the document.
    auto* root = new DynamicObject();
    root->setProperty ("width", faceW);
    root->setProperty ("height", faceH);
    root->setProperty ("assetScale", assetScale);
    root->setProperty ("scaleArcDegrees", Array<var> { -135, 135 });
    auto* caps = new DynamicObject();
    caps->setProperty ("red", 258);
    caps->setProperty ("dark", 258);
    caps->setProperty ("blue", 258);
    root->setProperty ("capImageSize", var (caps));
    root->setProperty ("lightImageSize", 152);

    Array<var> knobArray;
    for (auto& k : face.knobs)
    {
        auto* o = new DynamicObject();
        o->setProperty ("param", k.param);
        o->setProperty ("colour", k.colour);
        o->setProperty ("centre", pointVar (k.centre));
        o->setProperty ("scale", k.knobScale);
        o->setProperty ("hitRadius", k.hitRadius);
        o->setProperty ("reversed", k.reversed);
        o->setProperty ("name", named (k.name, k.nameBox));
        // A knob without a unit gets no "unit" key at all, so a reader must treat the key as
        // optional.
        if (k.unit.isNotEmpty())
            o->setProperty ("unit", named (k.unit, k.unitBox));
        o->setProperty ("labels", labelsVar (k.primary));
        // The second scale, its switch and its patches are written only when the knob has an
        // alternate; patches on a knob without one never reach the document.
        if (k.alternate)
        {
            auto* a = new DynamicObject();
            a->setProperty ("param", k.altParam);
            a->setProperty ("switch", k.altSwitch);
            a->setProperty ("reversed", false);
            a->setProperty ("labels", labelsVar (*k.alternate));
            Array<var> patches;
            for (auto& p : k.patches)
                patches.add (rectVar (p));
            a->setProperty ("patches", patches);
            o->setProperty ("alternate", var (a));
        }
        knobArray.add (var (o));
    }
    root->setProperty ("knobs", knobArray);

    auto* button = new DynamicObject();
    button->setProperty ("param", "tremoloOn");
    button->setProperty ("rect", rectVar (face.inButton));
    root->setProperty ("buttons", Array<var> { var (button) });

    Array<var> switchArray;
    for (auto& s : face.switches)
    {
        auto* o = new DynamicObject();
        o->setProperty ("param", s.param);
        o->setProperty ("slot", rectVar (s.slot));
        switchArray.add (var (o));
    }
    root->setProperty ("switches", switchArray);

    Array<var> sectionArray;
    for (auto& s : face.sections)
    {
        auto* o = new DynamicObject();
        o->setProperty ("title", s.title);
        o->setProperty ("rect", rectVar (s.rect));
        sectionArray.add (var (o));
    }
    root->setProperty ("sections", sectionArray);
    return var (root);
}

// Rounds to hundredths and trims the tail: 0.86f widened to double prints as 0.86, 2.50 becomes
// 2.5 and 40.00 becomes 40. The loop needs the point to be present, so the zeros of a whole number
// such as 100 survive. A tiny negative such as -0.001 rounds to -0, which is written as 0.
String number (double v)
{
    auto text = String (std::round (v * 100.0) / 100.0, 2);
    while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);
    return text == "-0" ? "0" : text;
}

/** JSON with every value that fits in a short line kept on one line. */
String toJsonText (const var& v, int indent = 0, bool oneLine = false)
{
    if (v.isBool())
        return (bool) v ? "true" : "false";
    if (v.isInt() || v.isInt64() || v.isDouble())
        return number ((double) v);
    if (v.isString())
        return JSON::toString (v);

    // Tries the value flat first and breaks it over lines only when the flat text plus its indent
    // passes 110 characters. The trial passes oneLine as true, which its children inherit, so a
    // trial never starts further trials inside itself.
    if (! oneLine)
    {
        const auto flat = toJsonText (v, indent, true);
        if (flat.length() + indent <= 110)
            return flat;
    }

    const String pad = String::repeatedString (" ", indent + 2), closePad = String::repeatedString (" ", indent);
    const String sep = oneLine ? ", " : ",\n" + pad;
    const String open = oneLine ? " " : "\n" + pad, close = oneLine ? " " : "\n" + closePad;
    StringArray parts;
    if (auto* o = v.getDynamicObject())
    {
        for (auto& p : o->getProperties())
            parts.add (JSON::toString (p.name.toString()) + ": " + toJsonText (p.value, indent + 2, oneLine));
        return "{" + open + parts.joinIntoString (sep) + close + "}";
    }
    if (auto* a = v.getArray())
    {
        for (auto& e : *a)
            parts.add (toJsonText (e, indent + 2, oneLine));
        // A flat array hugs its brackets, as in [-135, 135], while a flat object has a space
        // inside each brace.
        return oneLine ? "[" + parts.joinIntoString (", ") + "]" : "[" + open + parts.joinIntoString (sep) + close + "]";
    }
    // Reached by a var that is none of the kinds above, such as an empty one.
    return "null";
}
} // namespace

String writeLayout (const Face& face)
{
    return toJsonText (describe (face)) + "\n";
}
} // namespace quorvane::artwork
