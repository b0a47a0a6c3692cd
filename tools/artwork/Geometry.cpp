/*
 * Works out where every printed mark of the panel goes and turns its text and symbols into filled
 * vector outlines. Type measures the typeface once, then places text by capital height instead of
 * font size. Face::build runs down a table of knobs, calling makeScale to spread each knob's
 * legends round an arc, then adds switch legends, section titles and the main title. Results
 * gather in Face's members in layout units, y growing downwards. Build appends to those members,
 * so it needs a Face that has not been built yet.
 */
#include "tools/artwork/Geometry.h"

#include <cmath>

using namespace juce;

namespace quorvane::artwork
{
namespace
{
Path waveIcon (Mark mark, Point<float> c, float w, float h)
{
    Path p;
    const auto x0 = c.x - w * 0.5f, top = c.y - h * 0.5f, bottom = c.y + h * 0.5f;
    if (mark == Mark::sine)
    {
        p.startNewSubPath (x0, c.y);
        for (int i = 1; i <= 48; ++i)
        {
            const auto t = (float) i / 48.0f;
            // Subtracted because y grows downwards: the first half of the cycle must rise, as it
            // does in the triangle and square.
            p.lineTo (x0 + t * w, c.y - std::sin (t * MathConstants<float>::twoPi) * h * 0.5f);
        }
    }
    else if (mark == Mark::triangle)
    {
        p.startNewSubPath (x0, c.y);
        p.lineTo (x0 + w * 0.25f, top);
        p.lineTo (x0 + w * 0.75f, bottom);
        p.lineTo (x0 + w, c.y);
    }
    else
    {
        p.startNewSubPath (x0, c.y);
        p.lineTo (x0, top);
        p.lineTo (c.x, top);
        p.lineTo (c.x, bottom);
        p.lineTo (x0 + w, bottom);
        p.lineTo (x0 + w, c.y);
    }
    Path stroked;
    PathStrokeType (1.35f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (stroked, p);
    return stroked;
}
} // namespace

float round2 (float v) { return std::round (v * 100.0f) / 100.0f; }
// Rounds position and size separately, so the right and bottom edges can end up a hundredth or so
// away from their own rounded values.
Rectangle<float> round2 (Rectangle<float> r) { return { round2 (r.getX()), round2 (r.getY()), round2 (r.getWidth()), round2 (r.getHeight()) }; }

// Angles run clockwise from straight up: 0 gives a point directly above the centre, 90 one
// directly to its right, -135 the lower left.
Point<float> onCircle (Point<float> centre, float radius, float degrees)
{
    const auto a = degreesToRadians (degrees);
    return centre + Point<float> (radius * std::sin (a), -radius * std::cos (a));
}

Type::Type (const MemoryBlock& ttf)
    : typeface (Typeface::createSystemTypefaceFor (ttf.getData(), ttf.getSize()))
{
    // Height of a capital H at font height 1. glyphs doesn't read capRatio, so it can be called
    // here, but centred and leftAligned divide by it and depend on this being set.
    capRatio = glyphs ("H", 1.0f, 0.0f).getBounds().getHeight();
}

// Lays the text with its baseline at y = 0, so capitals occupy negative y. The placing methods
// rely on that. Kerning is a fraction of the font height, so spacing grows with the text.
Path Type::glyphs (const String& text, float fontHeight, float kerning) const
{
    GlyphArrangement arrangement;
    arrangement.addLineOfText (Font (typeface).withHeight (fontHeight).withExtraKerningFactor (kerning), text, 0.0f, 0.0f);
    Path p;
    arrangement.createPath (p);
    return p;
}

Path Type::centred (const String& text, float capHeight, Point<float> centre, float kerning) const
{
    auto p = glyphs (text, capHeight / capRatio, kerning);
    const auto ink = p.getBounds();
    // Horizontally the ink itself is centred, ignoring side bearings. Vertically the baseline goes
    // half a capital height below the centre, so descenders or small punctuation don't shift a
    // word against its neighbours.
    p.applyTransform (AffineTransform::translation (centre.x - ink.getCentreX(), centre.y + capHeight * 0.5f));
    return p;
}

Path Type::leftAligned (const String& text, float capHeight, Point<float> leftMiddle, float kerning) const
{
    auto p = glyphs (text, capHeight / capRatio, kerning);
    p.applyTransform (AffineTransform::translation (leftMiddle.x - p.getBounds().getX(), leftMiddle.y + capHeight * 0.5f));
    return p;
}

void Face::build (const Type& type)
{
    // Texts run from the left end of the arc to the right, so SPEED lists its values from high to
    // low and sets reversed. Hit is 44 times scale: 0.86 gives 37.84 and 0.98 gives 43.12.
    struct Row { const char* param; const char* colour; const char* name; const char* unit; float x, y, scale, hit, radius, labelH; bool reversed; std::vector<String> texts; };
    const std::vector<Row> rows {
        { "tremoloSpeed", "red", "SPEED", "Hz", 916.59f, 297.0f, 0.86f, 37.84f, 62.0f, 11.18f, true, { "12", "10", "8", "6", "4", "3", "2", "1", ".5" } },
        { "tremoloDepth", "blue", "DEPTH", "%", 916.59f, 527.0f, 0.86f, 37.84f, 62.0f, 11.18f, false, { "0", "25", "50", "75", "100" } },
        { "tremoloShape", "dark", "SHAPE", "", 569.13f, 297.0f, 0.86f, 37.84f, 62.0f, 11.18f, false, { "~", "^", "#" } },
        { "tremoloCrossover", "red", "CROSSOVER", "Hz", 395.39f, 297.0f, 0.86f, 37.84f, 62.0f, 11.18f, false, { "200", "300", "500", "800", "1.2k", "2k" } },
        { "tremoloBalance", "dark", "BALANCE", "", 569.13f, 527.0f, 0.86f, 37.84f, 62.0f, 11.18f, false, { "BASS", "|", "0", "|", "TREBLE" } },
        { "tremoloDrive", "dark", "DRIVE", "%", 395.39f, 527.0f, 0.86f, 37.84f, 62.0f, 11.18f, false, { "0", "25", "50", "75", "100" } },
        { "tremoloStereo", "dark", "WIDTH", "", 1387.0f, 295.0f, 0.86f, 37.84f, 69.0f, 11.18f, false, { "MONO", "25", "50", "75", "WIDE" } },
        { "outputGain", "blue", "LEVEL", "dB", 1387.0f, 531.0f, 0.98f, 43.12f, 67.0f, 13.72f, false,
          { "-12", "-10", "-8", "-6", "-4", "-2", "0", "+2", "+4", "+6", "+8", "+10", "+12" } },
    };

    for (auto& row : rows)
    {
        KnobDesign k;
        k.param = row.param;
        k.colour = row.colour;
        k.name = row.name;
        k.unit = row.unit;
        k.centre = { row.x, row.y };
        k.knobScale = row.scale;
        k.hitRadius = row.hit;
        k.radius = row.radius;
        k.labelHeight = row.labelH;
        k.reversed = row.reversed;
        // Reads the centre, radius and label height, so these must be filled in first.
        k.primary = makeScale (type, k, row.texts);

        // Name below the scale, unit below the name (its box is where an alternate scale
        // prints its own unit).
        const auto nameY = k.centre.y + 60.0f * k.knobScale / 0.86f;
        // The offset grows with the knob: 60 units below centre at scale 0.86, about 68.4 at 0.98.
        k.nameInk = type.centred (k.name, 8.6f, { k.centre.x, nameY }, 0.12f);
        k.nameBox = round2 (k.nameInk.getBounds().expanded (2.0f));
        k.unitBox = round2 (Rectangle<float> (33.75f, 20.0f).withCentre ({ k.centre.x, nameY + 23.0f }));
        if (k.unit.isNotEmpty())
            k.unitInk = type.centred (k.unit, 7.2f, k.unitBox.getCentre(), 0.04f);
        knobs.push_back (std::move (k));
    }

    // The speed knob's note scale, shown while the tempo switch is on SYNC.
    auto& speed = knobs[0];
    speed.altParam = "tremoloNote";
    speed.altSwitch = "tremoloSync";
    speed.altUnit = "NOTE";
    speed.alternate = makeScale (type, speed, { "1/16", "1/8T", "1/8", "1/4T", "1/8D", "1/4", "1/4D", "1/2", "1/1" });
    speed.altUnitInk = type.centred (speed.altUnit, 7.2f, speed.unitBox.getCentre(), 0.06f);
    // Takes in both scales, since their legends differ in width and position; the alternate must
    // already be filled when it is dereferenced here.
    for (auto* scale : { &speed.primary, &*speed.alternate })
        for (auto& l : scale->legends)
            speed.patches.push_back (round2 (l.box.expanded (2.0f)));
    speed.patches.push_back (speed.unitBox);
    speed.patches.push_back (speed.unitBox);

    // Titles sit beside the slots: a lever thrown down reaches below its slot.
    switches.push_back ({ "masterBypass", "POWER", "ON", "OFF", { 1369.0f, 77.0f, 36.0f, 56.0f }, true });
    switches.push_back ({ "tremoloSync", "TEMPO", "FREE", "SYNC", { 724.86f, 272.0f, 36.0f, 56.0f }, true });
    for (auto& s : switches)
    {
        const auto c = s.slot.getCentre();
        if (s.titleBeside)
        {
            auto title = type.leftAligned (s.title, 8.6f, { 0.0f, c.y }, 0.12f);
            // The title is first set at x = 0, then shifted so its right edge ends 12 units left
            // of the slot, whatever its length: 1357 for POWER.
            title.applyTransform (AffineTransform::translation (s.slot.getX() - 12.0f - title.getBounds().getRight(), 0.0f));
            switchLegends.addPath (title);
        }
        else
        {
            switchLegends.addPath (type.centred (s.title, 8.6f, { c.x, c.y + 57.0f }, 0.12f));
        }
        switchLegends.addPath (type.leftAligned (s.upper, 7.2f, { s.slot.getRight() + 8.0f, s.slot.getY() + 9.0f }, 0.06f));
        switchLegends.addPath (type.leftAligned (s.lower, 7.2f, { s.slot.getRight() + 8.0f, s.slot.getBottom() - 9.0f }, 0.06f));
    }

    // 688 is the bottom edge of both sections (178 + 510), so this legend straddles that line and
    // gets its own entry in sectionTitleGaps below.
    inLegend = type.centred ("IN", 7.2f, { inButton.getCentreX(), 688.0f }, 0.1f);

    sections.push_back ({ "HARMONIC TREMOLO", { 74.0f, 178.0f, 1164.02f, 510.0f } });
    sections.push_back ({ "OUTPUT", { 1252.02f, 178.0f, 269.98f, 510.0f } });
    for (auto& s : sections)
    {
        // Centred on the section's top edge, so the title interrupts the frame line; the gap is
        // its ink plus 9 units at the sides and 6 above and below.
        auto t = type.centred (s.title, 8.6f, { s.rect.getCentreX(), s.rect.getY() }, 0.22f);
        sectionTitleGaps.push_back (t.getBounds().expanded (9.0f, 6.0f));
        sectionTitles.addPath (t);
    }
    sectionTitleGaps.push_back (inLegend.getBounds().expanded (7.0f, 6.0f));

    titleInk = type.centred ("QUORVANE", 30.0f, { titlePlate.getCentreX(), titlePlate.getY() + 35.0f }, 0.32f);
    subtitleInk = type.centred ("HARMONIC TREMOLO", 10.0f, { titlePlate.getCentreX(), titlePlate.getY() + 71.0f }, 0.42f);
}

// Needs at least two texts, because the angle step divides by one less than their count.
Scale Face::makeScale (const Type& type, const KnobDesign& k, const std::vector<String>& texts)
{
    Scale s;
    const auto n = (int) texts.size();
    // Recognised by content: exactly three texts starting with "~". The three strings then serve
    // as placeholders for drawn icons.
    const auto isShape = texts.size() == 3 && texts[0] == "~";
    for (int i = 0; i < n; ++i)
    {
        Legend l;
        l.text = texts[(size_t) i];
        // Evenly spaced over 270 degrees: LEVEL's 13 texts step by 22.5, putting "0", the seventh,
        // straight up. The wave icons sit at -132, 0 and 132 instead.
        l.angle = isShape ? (float) (i - 1) * 132.0f : -135.0f + 270.0f * (float) i / (float) (n - 1);
        const auto c = onCircle (k.centre, k.radius, l.angle);
        if (isShape)
        {
            l.mark = i == 0 ? Mark::sine : i == 1 ? Mark::triangle : Mark::square;
            l.text = {};
            l.ink = waveIcon (l.mark, c, 15.0f, 7.0f);
            l.box = round2 (Rectangle<float> (l.ink.getBounds().getWidth() + 3.0f, 12.9f).withCentre (c));
        }
        else if (l.text == "|")
        {
            l.mark = Mark::tick;
            l.text = {};
            l.ink.addEllipse (Rectangle<float> (3.0f, 3.0f).withCentre (c));
            // A dot carries no text, so its box has zero size and just records the position.
            l.box = Rectangle<float> (round2 (c.x), round2 (c.y), 0.0f, 0.0f);
        }
        else
        {
            // Capitals take 66% of the label height, so 11.18 gives about 7.4, while the box keeps
            // the full height and adds 3 units to the ink's width.
            const auto cap = k.labelHeight * 0.66f;
            l.ink = type.centred (l.text, cap, c, 0.03f);
            l.box = round2 (Rectangle<float> (l.ink.getBounds().getWidth() + 3.0f, k.labelHeight).withCentre (c));
        }
        s.legends.push_back (std::move (l));
    }
    return s;
}

} // namespace quorvane::artwork
