// Draws the faceplate artwork and writes the layout document from the same geometry, so the
// pictures and the layout can never disagree; then writes the resource table that embeds
// them (BinaryData.cpp).
//
//   quorvane_artwork <ArchivoNarrow-Bold.ttf> <output folder>
//
// Everything is drawn in layout units and stored at `assetScale` pixels per unit.

#include <JuceHeader.h>

#include "common/Palette.h"

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using namespace juce;

namespace
{
constexpr float faceW = 1600.0f, faceH = 720.0f, assetScale = 2.0f;
const auto px = AffineTransform::scale (assetScale);

const Colour inkColour (quorvane::palette::accent);   // printed legends
const Colour litInk (quorvane::palette::litLegend);   // a legend lit from behind
const Colour litGlow (0xffffa526);

float round2 (float v) { return std::round (v * 100.0f) / 100.0f; }
Rectangle<float> round2 (Rectangle<float> r) { return { round2 (r.getX()), round2 (r.getY()), round2 (r.getWidth()), round2 (r.getHeight()) }; }

//==============================================================================
// Noise

float hash (int x, int y, uint32 seed)
{
    auto h = (uint32) x * 374761393u + (uint32) y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float) (h & 0xffffff) / (float) 0xffffff;
}

float valueNoise (float x, float y, uint32 seed)
{
    const auto xi = (int) std::floor (x), yi = (int) std::floor (y);
    auto fx = x - (float) xi, fy = y - (float) yi;
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const auto a = hash (xi, yi, seed), b = hash (xi + 1, yi, seed);
    const auto c = hash (xi, yi + 1, seed), d = hash (xi + 1, yi + 1, seed);
    return jmap (fy, jmap (fx, a, b), jmap (fx, c, d));
}

template <typename Fn>
void forEachPixel (Image& image, Fn&& fn)
{
    Image::BitmapData data (image, Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            fn (x, y, *reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y)));
}

//==============================================================================
// Type

struct Type
{
    Typeface::Ptr typeface;
    float capRatio = 0.7f; // cap height per unit of font height

    explicit Type (const MemoryBlock& ttf)
        : typeface (Typeface::createSystemTypefaceFor (ttf.getData(), ttf.getSize()))
    {
        capRatio = glyphs ("H", 1.0f, 0.0f).getBounds().getHeight();
    }

    /** The outline of a line of text, baseline at y = 0, starting at x = 0. */
    Path glyphs (const String& text, float fontHeight, float kerning) const
    {
        GlyphArrangement arrangement;
        arrangement.addLineOfText (Font (typeface).withHeight (fontHeight).withExtraKerningFactor (kerning), text, 0.0f, 0.0f);
        Path p;
        arrangement.createPath (p);
        return p;
    }

    /** Text whose capitals are `capHeight` high, its ink centred on `centre`. */
    Path centred (const String& text, float capHeight, Point<float> centre, float kerning = 0.04f) const
    {
        auto p = glyphs (text, capHeight / capRatio, kerning);
        const auto ink = p.getBounds();
        p.applyTransform (AffineTransform::translation (centre.x - ink.getCentreX(), centre.y + capHeight * 0.5f));
        return p;
    }

    /** Text with its capitals' left end and vertical middle at `leftMiddle`. */
    Path leftAligned (const String& text, float capHeight, Point<float> leftMiddle, float kerning = 0.04f) const
    {
        auto p = glyphs (text, capHeight / capRatio, kerning);
        p.applyTransform (AffineTransform::translation (leftMiddle.x - p.getBounds().getX(), leftMiddle.y + capHeight * 0.5f));
        return p;
    }
};

//==============================================================================
// Geometry of the face

enum class Mark { text, tick, sine, triangle, square };

struct Legend
{
    String text;
    Mark mark = Mark::text;
    float angle = 0.0f;       // degrees, 0 up, clockwise positive
    Rectangle<float> box;     // layout rectangle, rounded as written
    Path ink;                 // what is printed, in layout units
};

struct Scale
{
    std::vector<Legend> legends;
};

struct KnobDesign
{
    String param, colour, name, unit, altUnit;
    Point<float> centre;
    float knobScale = 0.86f, hitRadius = 37.84f, radius = 62.0f, labelHeight = 11.18f;
    bool reversed = false;
    Scale primary;
    std::optional<Scale> alternate;
    String altParam, altSwitch;
    Rectangle<float> nameBox, unitBox;
    Path nameInk, unitInk, altUnitInk;
    std::vector<Rectangle<float>> patches;
};

struct SwitchDesign
{
    String param, title, upper, lower;
    Rectangle<float> slot;
    bool titleBeside = false; // printed to the left of the slot rather than below it
};

struct Section
{
    String title;
    Rectangle<float> rect;
};

Point<float> onCircle (Point<float> centre, float radius, float degrees)
{
    const auto a = degreesToRadians (degrees);
    return centre + Point<float> (radius * std::sin (a), -radius * std::cos (a));
}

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

struct Face
{
    std::vector<KnobDesign> knobs;
    std::vector<SwitchDesign> switches;
    std::vector<Section> sections;
    Rectangle<float> inButton { 624.28f, 635.0f, 40.0f, 40.0f };
    Rectangle<float> titlePlate { 560.0f, 46.0f, 480.0f, 92.0f };
    Path sectionTitles, switchLegends, inLegend, titleInk, subtitleInk;
    std::vector<Rectangle<float>> sectionTitleGaps;

    void build (const Type& type)
    {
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
            k.primary = makeScale (type, k, row.texts);

            // Name below the scale, unit below the name (its box is where an alternate scale
            // prints its own unit).
            const auto nameY = k.centre.y + 60.0f * k.knobScale / 0.86f;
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

        inLegend = type.centred ("IN", 7.2f, { inButton.getCentreX(), 688.0f }, 0.1f);

        sections.push_back ({ "HARMONIC TREMOLO", { 74.0f, 178.0f, 1164.02f, 510.0f } });
        sections.push_back ({ "OUTPUT", { 1252.02f, 178.0f, 269.98f, 510.0f } });
        for (auto& s : sections)
        {
            auto t = type.centred (s.title, 8.6f, { s.rect.getCentreX(), s.rect.getY() }, 0.22f);
            sectionTitleGaps.push_back (t.getBounds().expanded (9.0f, 6.0f));
            sectionTitles.addPath (t);
        }
        sectionTitleGaps.push_back (inLegend.getBounds().expanded (7.0f, 6.0f));

        titleInk = type.centred ("QUORVANE", 30.0f, { titlePlate.getCentreX(), titlePlate.getY() + 35.0f }, 0.32f);
        subtitleInk = type.centred ("HARMONIC TREMOLO", 10.0f, { titlePlate.getCentreX(), titlePlate.getY() + 71.0f }, 0.42f);
    }

    static Scale makeScale (const Type& type, const KnobDesign& k, const std::vector<String>& texts)
    {
        Scale s;
        const auto n = (int) texts.size();
        const auto isShape = texts.size() == 3 && texts[0] == "~";
        for (int i = 0; i < n; ++i)
        {
            Legend l;
            l.text = texts[(size_t) i];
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
                l.box = Rectangle<float> (round2 (c.x), round2 (c.y), 0.0f, 0.0f);
            }
            else
            {
                const auto cap = k.labelHeight * 0.66f;
                l.ink = type.centred (l.text, cap, c, 0.03f);
                l.box = round2 (Rectangle<float> (l.ink.getBounds().getWidth() + 3.0f, k.labelHeight).withCentre (c));
            }
            s.legends.push_back (std::move (l));
        }
        return s;
    }

    //==========================================================================
    var toJson() const
    {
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
        for (auto& k : knobs)
        {
            auto* o = new DynamicObject();
            o->setProperty ("param", k.param);
            o->setProperty ("colour", k.colour);
            o->setProperty ("centre", pointVar (k.centre));
            o->setProperty ("scale", k.knobScale);
            o->setProperty ("hitRadius", k.hitRadius);
            o->setProperty ("reversed", k.reversed);
            o->setProperty ("name", named (k.name, k.nameBox));
            if (k.unit.isNotEmpty())
                o->setProperty ("unit", named (k.unit, k.unitBox));
            o->setProperty ("labels", labelsVar (k.primary));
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
        button->setProperty ("rect", rectVar (inButton));
        root->setProperty ("buttons", Array<var> { var (button) });

        Array<var> switchArray;
        for (auto& s : switches)
        {
            auto* o = new DynamicObject();
            o->setProperty ("param", s.param);
            o->setProperty ("slot", rectVar (s.slot));
            switchArray.add (var (o));
        }
        root->setProperty ("switches", switchArray);

        Array<var> sectionArray;
        for (auto& s : sections)
        {
            auto* o = new DynamicObject();
            o->setProperty ("title", s.title);
            o->setProperty ("rect", rectVar (s.rect));
            sectionArray.add (var (o));
        }
        root->setProperty ("sections", sectionArray);
        return var (root);
    }
};

//==============================================================================
// Drawing helpers (paths in layout units, graphics in pixels)

void fill (Graphics& g, const Path& layoutPath)
{
    g.fillPath (layoutPath, px);
}

Path inPixels (Path p)
{
    p.applyTransform (px);
    return p;
}

Image makeImage (int w, int h)
{
    return Image (Image::ARGB, w, h, true, SoftwareImageType());
}

Point<float> toPx (Point<float> p) { return p * assetScale; }

/** The bare panel: crinkle-finish paint over steel with a bevelled edge, lit from above. */
Image drawBlankPanel()
{
    const auto W = (int) (faceW * assetScale), H = (int) (faceH * assetScale);
    auto image = makeImage (W, H);
    const auto bevel = 9.0f * assetScale;

    forEachPixel (image, [&] (int x, int y, PixelARGB& p)
    {
        const auto fx = (float) x, fy = (float) y;
        // Crinkle: ridged noise at two scales plus a fine grain.
        const auto n1 = valueNoise (fx / 5.0f, fy / 5.0f, 1);
        const auto n2 = valueNoise (fx / 13.0f, fy / 13.0f, 2);
        const auto ridge = 1.0f - std::abs (2.0f * (0.6f * n1 + 0.4f * n2) - 1.0f);
        const auto grain = hash (x, y, 3) - 0.5f;
        const auto mottle = valueNoise (fx / 160.0f, fy / 160.0f, 4) - 0.5f;

        // Broad light from above the centre, falling off to the sides and the bottom.
        const auto u = fx / (float) W - 0.5f, v = fy / (float) H;
        auto light = 1.0f + 0.22f * std::exp (-(u * u) * 3.0f - v * 1.6f) - 0.18f * v * v;

        light *= 0.93f + 0.16f * ridge * ridge * ridge + 0.05f * grain + 0.06f * mottle;

        // Bevelled edge: lit on top and left, shaded on the bottom and right.
        const auto dl = fx, dt = fy, dr = (float) W - 1.0f - fx, db = (float) H - 1.0f - fy;
        const auto d = jmin (jmin (dl, dr), jmin (dt, db));
        if (d < bevel)
        {
            const auto t = 1.0f - d / bevel;
            float edgeLight = 0.0f;
            if (d == dt) edgeLight = 0.55f;
            else if (d == dl) edgeLight = 0.3f;
            else if (d == dr) edgeLight = -0.35f;
            else edgeLight = -0.5f;
            light *= 1.0f + edgeLight * t * t;
            if (d < 1.5f)
                light *= 0.55f; // the cut edge of the plate
        }

        const auto r = jlimit (0.0f, 255.0f, 38.0f * light);
        const auto gg = jlimit (0.0f, 255.0f, 25.0f * light);
        const auto b = jlimit (0.0f, 255.0f, 29.0f * light);
        p.setARGB (255, (uint8) r, (uint8) gg, (uint8) b);
    });
    return image;
}

/** Brushed aluminium with an engraved, enamel-filled product name. */
void drawTitlePlate (Graphics& g, const Face& face)
{
    const auto plate = face.titlePlate;
    Path shape;
    shape.addRoundedRectangle (plate, 6.0f);

    // Shadow of the raised plate.
    DropShadow (Colours::black.withAlpha (0.75f), 10, { 3, 6 }).drawForPath (g, inPixels (shape));

    // Brushed metal, row by row.
    const auto area = (plate * assetScale).getSmallestIntegerContainer();
    {
        Image metal = makeImage (area.getWidth(), area.getHeight());
        forEachPixel (metal, [&] (int x, int y, PixelARGB& p)
        {
            const auto streak = valueNoise ((float) x / 90.0f, (float) y * 1.7f, 7) * 0.6f + valueNoise ((float) x / 9.0f, (float) y * 2.3f, 8) * 0.4f;
            const auto v = (float) y / (float) area.getHeight();
            const auto sheen = 0.78f + 0.16f * std::exp (-std::pow ((v - 0.3f) * 3.2f, 2.0f)) - 0.12f * v;
            const auto l = jlimit (0.0f, 255.0f, 200.0f * sheen * (0.9f + 0.14f * streak + 0.03f * (hash (x, y, 9) - 0.5f)));
            p.setARGB (255, (uint8) l, (uint8) (l * 0.985f), (uint8) (l * 0.96f));
        });
        Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (shape, px);
        g.drawImageAt (metal, area.getX(), area.getY());
    }

    // Bevel: bright top edge, dark bottom edge.
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.8f), 0, plate.getY() * assetScale,
                                       Colours::black.withAlpha (0.6f), 0, plate.getBottom() * assetScale, false));
    g.strokePath (shape, PathStrokeType (1.6f * assetScale), px);

    // Engraving: a dark fill with a light lower lip.
    for (auto* text : { &face.titleInk, &face.subtitleInk })
    {
        g.setColour (Colours::white.withAlpha (0.55f));
        g.fillPath (*text, px.translated (0.0f, 1.2f));
        g.setColour (Colour (0xff1a1113));
        fill (g, *text);
    }
    g.setColour (Colour (0xff1a1113));
    g.fillRect ((Rectangle<float> (plate.getX() + 40.0f, plate.getY() + 56.5f, plate.getWidth() - 80.0f, 1.2f) * assetScale));
}

void drawScrew (Graphics& g, Point<float> c, float radius, float slotAngle)
{
    const auto cp = toPx (c);
    const auto r = radius * assetScale;
    // Countersink shadow and ring.
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.8f), cp.x, cp.y, Colours::transparentBlack, cp.x + r * 1.5f, cp.y, true));
    g.fillEllipse (Rectangle<float> (r * 3.0f, r * 3.0f).withCentre (cp + Point<float> (r * 0.15f, r * 0.3f)));
    // Domed head.
    ColourGradient head (Colour (0xffe6e8ea), cp.x - r * 0.45f, cp.y - r * 0.5f, Colour (0xff2f3236), cp.x + r, cp.y + r, true);
    head.addColour (0.45, Colour (0xff9ea3aa));
    g.setGradientFill (head);
    g.fillEllipse (Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (cp));
    g.setColour (Colours::black.withAlpha (0.6f));
    g.drawEllipse (Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (cp), 1.0f);
    // Slot.
    const auto a = degreesToRadians (slotAngle);
    const Point<float> d (std::cos (a) * r * 0.86f, std::sin (a) * r * 0.86f);
    g.setColour (Colours::white.withAlpha (0.35f));
    g.drawLine ({ cp - d + Point<float> (0.0f, 1.5f), cp + d + Point<float> (0.0f, 1.5f) }, r * 0.22f);
    g.setColour (Colour (0xff101113));
    g.drawLine ({ cp - d, cp + d }, r * 0.26f);
}

/** The escutcheon and dark slot a lever moves in. */
void drawSlot (Graphics& g, Rectangle<float> slot)
{
    Path plate;
    plate.addRoundedRectangle (slot, 5.0f);
    DropShadow (Colours::black.withAlpha (0.7f), 6, { 1, 3 }).drawForPath (g, inPixels (plate));
    ColourGradient chrome (Colour (0xffd9dde2), 0, slot.getY() * assetScale, Colour (0xff3b3f45), 0, slot.getBottom() * assetScale, false);
    chrome.addColour (0.35, Colour (0xff8a9098));
    chrome.addColour (0.55, Colour (0xffc3c8cf));
    g.setGradientFill (chrome);
    fill (g, plate);

    Path inner;
    inner.addRoundedRectangle (slot.reduced (3.0f), 3.5f);
    g.setGradientFill (ColourGradient (Colour (0xff15161a), 0, slot.getY() * assetScale, Colour (0xff2a2c31), 0, slot.getBottom() * assetScale, false));
    fill (g, inner);

    Path groove;
    const auto gr = Rectangle<float> (7.0f, slot.getHeight() - 14.0f).withCentre (slot.getCentre());
    groove.addRoundedRectangle (gr, 3.5f);
    g.setColour (Colours::black);
    fill (g, groove);
    g.setColour (Colours::white.withAlpha (0.18f));
    g.strokePath (groove, PathStrokeType (0.8f), px.translated (0.0f, 1.0f));
}

void drawButtonWell (Graphics& g, Rectangle<float> face)
{
    Path well;
    well.addRoundedRectangle (face.expanded (5.0f), 8.0f);
    g.setGradientFill (ColourGradient (Colour (0xff050405), 0, (face.getY() - 5.0f) * assetScale,
                                       Colour (0xff2b2227), 0, (face.getBottom() + 5.0f) * assetScale, false));
    fill (g, well);
    g.setColour (Colours::white.withAlpha (0.12f));
    g.strokePath (well, PathStrokeType (1.0f), px.translated (0.0f, 1.2f));
}

/** The scale of a knob: tick marks and the legends. */
void addScaleInk (Path& ink, const KnobDesign& k, const Scale& scale, bool withLegends, bool withTicks)
{
    const auto inner = k.radius - 21.0f * k.knobScale / 0.86f + (k.radius - 62.0f) * 0.5f;
    if (withTicks)
    {
        const auto n = (int) scale.legends.size();
        for (int i = 0; i < n; ++i)
        {
            const auto a = scale.legends[(size_t) i].angle;
            Path tick;
            tick.startNewSubPath (onCircle (k.centre, inner, a));
            tick.lineTo (onCircle (k.centre, inner + 6.0f, a));
            PathStrokeType (1.5f).createStrokedPath (tick, tick);
            ink.addPath (tick);
            if (i + 1 < n)
            {
                Path minor;
                const auto m = (a + scale.legends[(size_t) i + 1].angle) * 0.5f;
                minor.startNewSubPath (onCircle (k.centre, inner, m));
                minor.lineTo (onCircle (k.centre, inner + 3.2f, m));
                PathStrokeType (1.0f).createStrokedPath (minor, minor);
                ink.addPath (minor);
            }
        }
        Path arc;
        arc.addCentredArc (k.centre.x, k.centre.y, inner, inner, 0.0f, degreesToRadians (-135.0f), degreesToRadians (135.0f), true);
        PathStrokeType (0.8f).createStrokedPath (arc, arc);
        ink.addPath (arc);
    }
    if (withLegends)
        for (auto& l : scale.legends)
            ink.addPath (l.ink);
}

/** Ink is laid on the panel with a little wear from the paint's texture. */
void printInk (Image& panel, const Path& ink, Colour colour, uint32 seed)
{
    auto layer = makeImage (panel.getWidth(), panel.getHeight());
    {
        Graphics g (layer);
        g.setColour (colour);
        fill (g, ink);
    }
    Image::BitmapData dst (panel, Image::BitmapData::readWrite);
    Image::BitmapData src (layer, Image::BitmapData::readOnly);
    const auto bounds = (ink.getBounds() * assetScale).getSmallestIntegerContainer().expanded (2).getIntersection (panel.getBounds());
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
        {
            auto s = *reinterpret_cast<PixelARGB*> (src.getPixelPointer (x, y));
            if (s.getAlpha() == 0)
                continue;
            const auto wear = 0.82f + 0.18f * valueNoise ((float) x / 2.5f, (float) y / 2.5f, seed);
            s.multiplyAlpha (wear);
            reinterpret_cast<PixelARGB*> (dst.getPixelPointer (x, y))->blend (s);
        }
}

/** Lit legends: a bright print with a soft glow around it, on transparency. */
void drawLit (Graphics& g, const Path& ink)
{
    const auto p = inPixels (ink);
    DropShadow (litGlow.withAlpha (1.0f), 5, {}).drawForPath (g, p);
    DropShadow (litGlow.withAlpha (0.7f), 5, {}).drawForPath (g, p);
    DropShadow (litGlow.withAlpha (0.6f), 2, {}).drawForPath (g, p);
    g.setColour (litInk);
    g.fillPath (p);
    g.setColour (Colours::white.withAlpha (0.35f));
    g.fillPath (p);
}

//==============================================================================
// Caps

struct CapColours
{
    Colour body, deep, shine, pointer;
};

Image drawCap (CapColours c)
{
    constexpr int size = 258;
    auto image = makeImage (size, size);
    Graphics g (image);
    const Point<float> o (129.0f, 129.0f);
    const auto skirt = 88.0f, top = 74.0f;

    // Skirt: a moulded ring of grip flutes, shaded round the cone.
    ColourGradient skirtFill (c.body, o.x, o.y, c.deep, o.x + skirt, o.y, true);
    skirtFill.addColour (top / skirt, c.body.darker (0.2f));
    g.setGradientFill (skirtFill);
    g.fillEllipse (Rectangle<float> (skirt * 2, skirt * 2).withCentre (o));
    constexpr int flutes = 40;
    for (int i = 0; i < flutes; ++i)
    {
        const auto a0 = MathConstants<float>::twoPi * (float) i / flutes;
        const auto a1 = a0 + MathConstants<float>::twoPi * 0.5f / flutes;
        Path flute;
        flute.addPieSegment (Rectangle<float> (skirt * 2 - 2, skirt * 2 - 2).withCentre (o), a0, a1, (top + 2.0f) / (skirt - 1.0f));
        g.setColour (Colours::black.withAlpha (0.28f));
        g.fillPath (flute);
        Path edge;
        edge.addPieSegment (Rectangle<float> (skirt * 2 - 2, skirt * 2 - 2).withCentre (o), a1, a1 + 0.02f, (top + 2.0f) / (skirt - 1.0f));
        g.setColour (c.shine.withAlpha (0.22f));
        g.fillPath (edge);
    }
    g.setColour (Colours::black.withAlpha (0.55f));
    g.drawEllipse (Rectangle<float> (skirt * 2 - 1, skirt * 2 - 1).withCentre (o), 1.5f);

    // Bevel between skirt and top.
    ColourGradient bevel (c.shine.withAlpha (0.9f), o.x, o.y - top, c.deep, o.x, o.y + top, false);
    g.setGradientFill (bevel);
    g.fillEllipse (Rectangle<float> (top * 2 + 4, top * 2 + 4).withCentre (o));

    // Top: a slightly dished face.
    ColourGradient face (c.body.brighter (0.08f), o.x, o.y, c.body.darker (0.35f), o.x + top, o.y, true);
    face.addColour (0.8, c.body);
    g.setGradientFill (face);
    g.fillEllipse (Rectangle<float> (top * 2 - 4, top * 2 - 4).withCentre (o));
    g.setColour (Colours::black.withAlpha (0.35f));
    g.drawEllipse (Rectangle<float> (top * 2 - 4, top * 2 - 4).withCentre (o), 1.2f);

    // Concentric moulding marks.
    for (float r = 8.0f; r < top - 4.0f; r += 3.0f)
    {
        g.setColour ((int) r % 2 == 0 ? Colours::white.withAlpha (0.025f) : Colours::black.withAlpha (0.035f));
        g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (o), 1.0f);
    }

    // Pointer: an engraved line filled with paint, running over the top and down the skirt.
    Path line;
    line.addRoundedRectangle (Rectangle<float> (o.x - 3.2f, o.y - skirt + 2.0f, 6.4f, skirt - 30.0f), 3.0f);
    g.setColour (Colours::black.withAlpha (0.55f));
    g.fillPath (line, AffineTransform::translation (0.0f, -1.2f));
    g.setColour (c.pointer);
    g.fillPath (line);
    g.setColour (Colours::white.withAlpha (0.35f));
    g.fillRect (o.x - 1.0f, o.y - skirt + 4.0f, 1.6f, skirt - 34.0f);
    return image;
}

Image drawKnurledCap()
{
    constexpr int size = 174;
    auto image = makeImage (size, size);
    Graphics g (image);
    const Point<float> o (87.0f, 87.0f);
    const auto outer = 80.0f, top = 64.0f;
    g.setGradientFill (ColourGradient (Colour (0xffc9ccd1), o.x, o.y, Colour (0xff55595f), o.x + outer, o.y, true));
    g.fillEllipse (Rectangle<float> (outer * 2, outer * 2).withCentre (o));
    for (int i = 0; i < 90; ++i)
    {
        const auto a = MathConstants<float>::twoPi * (float) i / 90.0f;
        Path ridge;
        ridge.addPieSegment (Rectangle<float> (outer * 2, outer * 2).withCentre (o), a, a + 0.025f, top / outer);
        g.setColour (i % 2 == 0 ? Colours::black.withAlpha (0.45f) : Colours::white.withAlpha (0.35f));
        g.fillPath (ridge);
    }
    // Spun top: fine concentric brushing.
    g.setGradientFill (ColourGradient (Colour (0xffe3e5e8), o.x, o.y, Colour (0xff8d9198), o.x + top, o.y, true));
    g.fillEllipse (Rectangle<float> (top * 2, top * 2).withCentre (o));
    for (float r = 2.0f; r < top; r += 1.0f)
    {
        g.setColour ((hash ((int) r, 0, 11) > 0.5f ? Colours::white : Colours::black).withAlpha (0.05f + 0.05f * hash ((int) r, 1, 11)));
        g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (o), 0.8f);
    }
    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawEllipse (Rectangle<float> (top * 2, top * 2).withCentre (o), 1.2f);
    g.setColour (Colour (0xff15161a));
    g.fillRoundedRectangle (o.x - 2.2f, o.y - top + 4.0f, 4.4f, top - 22.0f, 2.0f);
    return image;
}

/** Fixed shading laid over the turning cap: a soft highlight at the upper left. */
Image drawCapLight()
{
    constexpr int size = 152;
    auto image = makeImage (size, size);
    Graphics g (image);
    const Point<float> o (76.0f, 76.0f);
    const auto r = 73.0f;
    Path disc;
    disc.addEllipse (Rectangle<float> (r * 2, r * 2).withCentre (o));
    g.reduceClipRegion (disc);

    ColourGradient shade (Colours::transparentBlack, o.x - r * 0.3f, o.y - r * 0.35f, Colours::black.withAlpha (0.4f), o.x + r * 0.9f, o.y + r * 0.9f, true);
    shade.addColour (0.55, Colours::transparentBlack);
    g.setGradientFill (shade);
    g.fillRect (image.getBounds());

    ColourGradient highlight (Colours::white.withAlpha (0.5f), o.x - r * 0.38f, o.y - r * 0.42f, Colours::transparentWhite, o.x + r * 0.25f, o.y + r * 0.2f, true);
    highlight.addColour (0.35, Colours::white.withAlpha (0.18f));
    g.setGradientFill (highlight);
    g.fillEllipse (Rectangle<float> (r * 1.3f, r * 1.05f).withCentre (o + Point<float> (-r * 0.25f, -r * 0.35f)));

    // A thin reflection of the room on the upper rim.
    Path rim;
    rim.addCentredArc (o.x, o.y, r - 3.0f, r - 3.0f, 0.0f, degreesToRadians (-100.0f), degreesToRadians (10.0f), true);
    g.setColour (Colours::white.withAlpha (0.25f));
    g.strokePath (rim, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
    return image;
}

//==============================================================================
// Lever strips

/** 25 frames of a chrome bat lever from up (or left) to down (or right), seen in perspective. */
Image drawLeverStrip (bool horizontal)
{
    constexpr int frame = 240, frames = 25;
    auto strip = makeImage (frame * frames, frame);
    Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (i * frame, 0, frame, frame);
        const Point<float> o ((float) i * frame + frame * 0.5f, frame * 0.5f);
        const auto t = -1.0f + 2.0f * (float) i / (float) (frames - 1);
        const auto theta = degreesToRadians (30.0f * t);
        const Point<float> axis = horizontal ? Point<float> (1.0f, 0.0f) : Point<float> (0.0f, 1.0f);
        const Point<float> across (-axis.y, axis.x);

        constexpr float focal = 620.0f, length = 150.0f;
        auto project = [&] (float s, float sideways)
        {
            const auto along = s * std::sin (theta), z = s * std::cos (theta);
            const auto k = focal / (focal - z);
            return o + (axis * along + across * sideways) * k;
        };
        auto depthScale = [&] (float s) { return focal / (focal - s * std::cos (theta)); };

        // Nut and threaded bushing.
        Path nut;
        for (int c = 0; c < 6; ++c)
        {
            const auto a = MathConstants<float>::twoPi * (float) c / 6.0f + MathConstants<float>::pi / 6.0f;
            const Point<float> p = o + Point<float> (std::cos (a), std::sin (a)) * 31.0f;
            c == 0 ? nut.startNewSubPath (p) : nut.lineTo (p);
        }
        nut.closeSubPath();
        DropShadow (Colours::black.withAlpha (0.7f), 8, { 3, 5 }).drawForPath (g, nut);
        ColourGradient nutFill (Colour (0xffeef1f4), o.x - 25.0f, o.y - 28.0f, Colour (0xff2d3035), o.x + 25.0f, o.y + 30.0f, false);
        nutFill.addColour (0.4, Colour (0xff9aa0a8));
        nutFill.addColour (0.62, Colour (0xff5d6269));
        g.setGradientFill (nutFill);
        g.fillPath (nut);
        g.setColour (Colours::black.withAlpha (0.5f));
        g.strokePath (nut, PathStrokeType (1.2f));

        g.setGradientFill (ColourGradient (Colour (0xff484c53), o.x, o.y - 20.0f, Colour (0xffc8cdd3), o.x, o.y + 20.0f, false));
        g.fillEllipse (Rectangle<float> (40.0f, 40.0f).withCentre (o));
        for (float r = 11.0f; r < 20.0f; r += 2.2f)
        {
            g.setColour (Colours::black.withAlpha (0.25f));
            g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (o), 0.9f);
        }
        g.setColour (Colour (0xff101113));
        g.fillEllipse (Rectangle<float> (20.0f, 20.0f).withCentre (o));

        // Shadow the lever throws on the panel, down and to the right.
        Path shadow;
        {
            const auto tipAlong = length * std::sin (theta), height = length * std::cos (theta);
            const auto tip = o + axis * tipAlong + Point<float> (0.12f, 0.22f) * height;
            shadow.startNewSubPath (o + across * 6.0f);
            shadow.lineTo (tip + across * 5.0f);
            shadow.lineTo (tip - across * 5.0f);
            shadow.lineTo (o - across * 6.0f);
            shadow.closeSubPath();
            shadow.addEllipse (Rectangle<float> (26.0f, 26.0f).withCentre (tip));
        }
        DropShadow (Colours::black.withAlpha (0.55f), 9, {}).drawForPath (g, shadow);

        // Shaft: a tapered chrome rod, banded across its width.
        const auto base0 = project (0.0f, 7.5f), base1 = project (0.0f, -7.5f);
        const auto tipS = length - 12.0f;
        const auto tip0 = project (tipS, 5.0f), tip1 = project (tipS, -5.0f);
        Path shaft;
        shaft.startNewSubPath (base0);
        shaft.lineTo (tip0);
        shaft.lineTo (tip1);
        shaft.lineTo (base1);
        shaft.closeSubPath();
        // Near the vertical the rod is seen end on: give it a round body so it never vanishes.
        shaft.addEllipse (Rectangle<float> (15.0f, 15.0f).withCentre (o));

        const auto mid = project (0.0f, 0.0f);
        ColourGradient rod (Colour (0xff2a2c30), mid.x + across.x * 8.0f, mid.y + across.y * 8.0f,
                            Colour (0xff1d1f22), mid.x - across.x * 8.0f, mid.y - across.y * 8.0f, false);
        rod.addColour (0.18, Colour (0xffb8bec6));
        rod.addColour (0.32, Colour (0xfff7f9fb));
        rod.addColour (0.5, Colour (0xff7d838b));
        rod.addColour (0.72, Colour (0xff3a3d42));
        rod.addColour (0.88, Colour (0xffa9afb7));
        g.setGradientFill (rod);
        g.fillPath (shaft);
        g.setColour (Colours::black.withAlpha (0.4f));
        g.strokePath (shaft, PathStrokeType (0.8f));

        // Ball end, closest to the eye.
        const auto ball = project (length - 6.0f, 0.0f);
        const auto br = 13.0f * depthScale (length);
        ColourGradient ballFill (Colours::white, ball.x - br * 0.35f, ball.y - br * 0.4f, Colour (0xff23262a), ball.x + br, ball.y + br, true);
        ballFill.addColour (0.22, Colour (0xffdde2e7));
        ballFill.addColour (0.55, Colour (0xff70767e));
        ballFill.addColour (0.8, Colour (0xff3b3f45));
        g.setGradientFill (ballFill);
        g.fillEllipse (Rectangle<float> (br * 2, br * 2).withCentre (ball));
        g.setColour (Colours::black.withAlpha (0.45f));
        g.drawEllipse (Rectangle<float> (br * 2, br * 2).withCentre (ball), 1.0f);
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.9f), ball.x - br * 0.35f, ball.y - br * 0.4f,
                                           Colours::transparentWhite, ball.x - br * 0.35f + br * 0.45f, ball.y - br * 0.4f, true));
        g.fillEllipse (Rectangle<float> (br, br).withCentre (ball - Point<float> (br * 0.35f, br * 0.4f)));
    }
    return strip;
}

//==============================================================================
// The face and its overlays

struct Pictures
{
    Image face, lit, alt, litAlt;
};

Pictures drawFace (const Face& face)
{
    Pictures out;
    const auto blank = drawBlankPanel();
    out.face = blank.createCopy();

    {
        Graphics g (out.face);
        drawTitlePlate (g, face);

        const std::array<Point<float>, 6> screws { Point<float> { 24.0f, 24.0f }, { 1576.0f, 24.0f }, { 24.0f, 696.0f }, { 1576.0f, 696.0f }, { 800.0f, 696.0f }, { 800.0f, 24.0f } };
        for (size_t i = 0; i < screws.size(); ++i)
            drawScrew (g, screws[i], 7.5f, 17.0f + 53.0f * (float) i);
        drawScrew (g, { face.titlePlate.getX() + 18.0f, face.titlePlate.getCentreY() }, 4.5f, 40.0f);
        drawScrew (g, { face.titlePlate.getRight() - 18.0f, face.titlePlate.getCentreY() }, 4.5f, 125.0f);

        for (auto& s : face.switches)
            drawSlot (g, s.slot);
        drawButtonWell (g, face.inButton);
    }

    Path frames, legends;
    for (auto& s : face.sections)
    {
        Path frame;
        frame.addRoundedRectangle (s.rect.reduced (1.0f), 10.0f);
        Path stroked;
        PathStrokeType (1.6f).createStrokedPath (stroked, frame);
        frames.addPath (stroked);
    }
    legends.addPath (face.sectionTitles);
    legends.addPath (face.switchLegends);
    legends.addPath (face.inLegend);
    for (auto& k : face.knobs)
    {
        addScaleInk (legends, k, k.primary, true, true);
        legends.addPath (k.nameInk);
        legends.addPath (k.unitInk);
    }

    // Frame lines with gaps for their titles: punch the gaps out of the path's area.
    {
        auto layer = makeImage (out.face.getWidth(), out.face.getHeight());
        {
            Graphics g (layer);
            g.setColour (Colours::white);
            fill (g, frames);
        }
        // Clear the gaps directly.
        Image::BitmapData data (layer, Image::BitmapData::readWrite);
        for (auto& gap : face.sectionTitleGaps)
        {
            const auto r = (gap * assetScale).getSmallestIntegerContainer().getIntersection (layer.getBounds());
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y))->setARGB (0, 0, 0, 0);
        }
        // Blend what is left as worn ink.
        Image::BitmapData dst (out.face, Image::BitmapData::readWrite);
        for (int y = 0; y < layer.getHeight(); ++y)
            for (int x = 0; x < layer.getWidth(); ++x)
            {
                const auto a = reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y))->getAlpha();
                if (a == 0)
                    continue;
                auto s = PixelARGB (255, inkColour.getRed(), inkColour.getGreen(), inkColour.getBlue());
                s.multiplyAlpha ((float) a / 255.0f * (0.82f + 0.18f * valueNoise ((float) x / 2.5f, (float) y / 2.5f, 21)));
                reinterpret_cast<PixelARGB*> (dst.getPixelPointer (x, y))->blend (s);
            }
    }
    printInk (out.face, legends, inkColour, 20);

    // Lit legends of the primary scales, on transparency.
    out.lit = makeImage (out.face.getWidth(), out.face.getHeight());
    {
        Graphics g (out.lit);
        for (auto& k : face.knobs)
            for (auto& l : k.primary.legends)
                drawLit (g, l.ink);
    }

    // The speed knob's note scale: blank panel inside the patches, the note legends on it.
    const auto& speed = face.knobs[0];
    out.alt = makeImage (out.face.getWidth(), out.face.getHeight());
    {
        Graphics g (out.alt);
        for (auto& patch : speed.patches)
        {
            const auto r = (patch * assetScale).getSmallestIntegerContainer();
            g.drawImage (blank, r.getX(), r.getY(), r.getWidth(), r.getHeight(), r.getX(), r.getY(), r.getWidth(), r.getHeight());
        }
    }
    Path altInk;
    for (auto& l : speed.alternate->legends)
        altInk.addPath (l.ink);
    altInk.addPath (speed.altUnitInk);
    printInk (out.alt, altInk, inkColour, 22);

    out.litAlt = makeImage (out.face.getWidth(), out.face.getHeight());
    {
        Graphics g (out.litAlt);
        for (auto& l : speed.alternate->legends)
            drawLit (g, l.ink);
    }
    return out;
}

//==============================================================================
// Output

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
        return oneLine ? "[" + parts.joinIntoString (", ") + "]" : "[" + open + parts.joinIntoString (sep) + close + "]";
    }
    return "null";
}

MemoryBlock encode (const Image& image, bool jpeg)
{
    MemoryOutputStream out;
    if (jpeg)
    {
        JPEGImageFormat format;
        format.setQuality (0.88f);
        format.writeImageToStream (image, out);
    }
    else
    {
        PNGImageFormat().writeImageToStream (image, out);
    }
    return out.getMemoryBlock();
}

struct Resource
{
    String symbol, fileName;
    MemoryBlock data;
};

String resourceTable (const std::vector<Resource>& resources)
{
    String s;
    s << "// Generated by quorvane_artwork: do not edit.\n\n#include \"resources/BinaryData.h\"\n\n#include <cstring>\n\nnamespace BinaryData\n{\n";
    for (size_t i = 0; i < resources.size(); ++i)
    {
        const auto& r = resources[i];
        MemoryOutputStream text;
        text << "static const char data" << (int) i << "[] =\n    \"";
        auto* bytes = static_cast<const uint8*> (r.data.getData());
        int column = 0;
        for (size_t b = 0; b < r.data.getSize(); ++b)
        {
            const auto c = bytes[b];
            char buffer[8];
            // Octal escapes are at most three digits, so a following digit is never swallowed.
            if (c >= 32 && c < 127 && c != '"' && c != '\\' && c != '?')
            {
                buffer[0] = (char) c;
                buffer[1] = 0;
            }
            else
            {
                std::snprintf (buffer, sizeof (buffer), "\\%03o", (unsigned) c);
            }
            text << buffer;
            if (++column >= 120 && b + 1 < r.data.getSize())
            {
                text << "\"\n    \"";
                column = 0;
            }
        }
        text << "\";\n";
        s << text.toString();
        s << "const char* const " << r.symbol << " = data" << (int) i << ";\n";
        s << "const int " << r.symbol << "Size = " << (int) r.data.getSize() << ";\n\n";
    }
    s << "const int namedResourceListSize = " << (int) resources.size() << ";\n\n";
    s << "const char* const namedResourceList[] = {";
    for (auto& r : resources)
        s << " \"" << r.symbol << "\",";
    s << " nullptr };\n\nconst char* const originalFilenames[] = {";
    for (auto& r : resources)
        s << " \"" << r.fileName << "\",";
    s << " nullptr };\n\n";
    s << "static const char* const* const resourceData[] = {";
    for (auto& r : resources)
        s << " &" << r.symbol << ",";
    s << " nullptr };\n\nstatic const int* const resourceSizes[] = {";
    for (auto& r : resources)
        s << " &" << r.symbol << "Size,";
    s << " nullptr };\n\n";
    s << "const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)\n{\n"
         "    for (int i = 0; resourceNameUTF8 != nullptr && i < namedResourceListSize; ++i)\n"
         "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n"
         "        {\n"
         "            dataSizeInBytes = *resourceSizes[i];\n"
         "            return *resourceData[i];\n"
         "        }\n\n"
         "    dataSizeInBytes = 0;\n"
         "    return nullptr;\n}\n\n"
         "const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n"
         "    for (int i = 0; resourceNameUTF8 != nullptr && i < namedResourceListSize; ++i)\n"
         "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n"
         "            return originalFilenames[i];\n\n"
         "    return nullptr;\n}\n} // namespace BinaryData\n";
    return s;
}

bool writeIfChanged (const File& file, const void* data, size_t size)
{
    if (file.existsAsFile() && (size_t) file.getSize() == size)
    {
        MemoryBlock existing;
        if (file.loadFileAsData (existing) && existing.matches (data, size))
            return true;
    }
    return file.replaceWithData (data, size);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: quorvane_artwork <ArchivoNarrow-Bold.ttf> <output folder>\n");
        return 2;
    }

    const File fontFile (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const File outDir (File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    MemoryBlock ttf;
    if (! fontFile.loadFileAsData (ttf) || ttf.getSize() == 0)
    {
        std::fprintf (stderr, "quorvane_artwork: cannot read the typeface %s (run scripts/setup.sh)\n", argv[1]);
        return 1;
    }
    outDir.createDirectory();

    const Type type (ttf);
    Face face;
    face.build (type);

    const auto pictures = drawFace (face);
    const auto layoutText = toJsonText (face.toJson()) + "\n";

    std::vector<Resource> resources;
    auto add = [&] (const char* symbol, const char* fileName, MemoryBlock data)
    {
        resources.push_back ({ symbol, fileName, std::move (data) });
    };
    add ("panel_bg_jpg", "panel_bg.jpg", encode (pictures.face, true));
    add ("panel_lit_png", "panel_lit.png", encode (pictures.lit, false));
    add ("panel_alt_png", "panel_alt.png", encode (pictures.alt, false));
    add ("panel_lit_alt_png", "panel_lit_alt.png", encode (pictures.litAlt, false));
    add ("cap_red_png", "cap_red.png", encode (drawCap ({ Colour (0xff9c1c1a), Colour (0xff3a0807), Colour (0xffff9a8a), Colour (0xfff4ead8) }), false));
    add ("cap_dark_png", "cap_dark.png", encode (drawCap ({ Colour (0xff262324), Colour (0xff080708), Colour (0xff9a9496), Colour (0xfff0e6d2) }), false));
    add ("cap_blue_png", "cap_blue.png", encode (drawCap ({ Colour (0xff1f3f78), Colour (0xff07122a), Colour (0xff9ab8f0), Colour (0xfff4ead8) }), false));
    add ("cap_knurl_png", "cap_knurl.png", encode (drawKnurledCap(), false));
    add ("cap_light_png", "cap_light.png", encode (drawCapLight(), false));
    add ("toggle_vertical_png", "toggle_vertical.png", encode (drawLeverStrip (false), false));
    add ("toggle_horizontal_png", "toggle_horizontal.png", encode (drawLeverStrip (true), false));
    add ("layout_json", "layout.json", MemoryBlock (layoutText.toRawUTF8(), layoutText.getNumBytesAsUTF8()));
    add ("ArchivoNarrowBold_ttf", "ArchivoNarrow-Bold.ttf", ttf);

    bool ok = true;
    for (auto& r : resources)
        ok = writeIfChanged (outDir.getChildFile (r.fileName), r.data.getData(), r.data.getSize()) && ok;

    const auto table = resourceTable (resources);
    ok = writeIfChanged (outDir.getChildFile ("BinaryData.cpp"), table.toRawUTF8(), table.getNumBytesAsUTF8()) && ok;
    if (! ok)
    {
        std::fprintf (stderr, "quorvane_artwork: cannot write to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
