/*
 * Paints the faceplate with its overlays, the knob caps and a strip of lever frames into software
 * images. drawFace builds a bare panel from noise, stamps the plate, screws, slots and button well
 * on a copy, then prints frame lines and legends; the untouched panel is kept to back the
 * alternate scale. Face geometry arrives in layout units and is scaled by assetScale, while caps
 * and levers are laid out directly in pixels. Textures come from a seeded hash without stored
 * state, so the same input gives the same grain. Painting goes from back to front, so call order
 * decides what covers what.
 */
#include "tools/artwork/Drawing.h"

#include "common/Palette.h"

#include <array>
#include <cmath>

using namespace juce;

namespace quorvane::artwork
{
namespace
{
// Takes layout units to pixels. Use it only with paths still in layout units; a path from inPixels
// would be scaled twice.
const auto px = AffineTransform::scale (assetScale);

const Colour inkColour (quorvane::palette::accent);   // printed legends
const Colour litInk (quorvane::palette::litLegend);   // a legend lit from behind
const Colour litGlow (0xffffa526);

//==============================================================================
// Noise

float hash (int x, int y, uint32 seed)
{
    // Unsigned arithmetic makes the overflow wrap in a defined way, and negative coordinates
    // simply wrap too. The result depends on the arguments alone, and a different seed gives an
    // unrelated pattern.
    auto h = (uint32) x * 374761393u + (uint32) y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits fit a float exactly, so the result runs from 0 to 1 with both ends included.
    return (float) (h & 0xffffff) / (float) 0xffffff;
}

float valueNoise (float x, float y, uint32 seed)
{
    // Rounding down rather than towards zero keeps the lattice even across negative coordinates.
    const auto xi = (int) std::floor (x), yi = (int) std::floor (y);
    auto fx = x - (float) xi, fy = y - (float) yi;
    // Eases the fraction so that the slope is zero at lattice points; plain linear blending would
    // show creases along the grid. A fraction of 0.25 becomes 0.15625.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const auto a = hash (xi, yi, seed), b = hash (xi + 1, yi, seed);
    const auto c = hash (xi, yi + 1, seed), d = hash (xi + 1, yi + 1, seed);
    // Blends along x on both rows, then between the rows. The result is a mix of four corner
    // values, so it stays within 0 to 1.
    return jmap (fy, jmap (fx, a, b), jmap (fx, c, d));
}

template <typename Fn>
void forEachPixel (Image& image, Fn&& fn)
{
    // The pixels are taken as PixelARGB, so the image must be in ARGB format, as those from
    // makeImage are. The callback gets each pixel by reference and changes it in place.
    Image::BitmapData data (image, Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            fn (x, y, *reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y)));
}

//==============================================================================
// Drawing helpers (paths in layout units, graphics in pixels)

void fill (Graphics& g, const Path& layoutPath)
{
    // Uses whatever colour or gradient is set on the context; gradients must therefore be given in
    // pixels although the path is in layout units.
    g.fillPath (layoutPath, px);
}

Path inPixels (Path p)
{
    // The path was passed by value, so the caller's stays in layout units. Shadows need this
    // version because drawForPath takes no transform, which also makes their radii and offsets
    // plain pixels.
    p.applyTransform (px);
    return p;
}

Image makeImage (int w, int h)
{
    // The image starts out fully transparent, which the overlays rely on. The software type keeps
    // its pixels in ordinary memory for the direct access used here.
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
        // The ridge is highest where the mixed noise crosses 0.5 and falls to 0 at both extremes:
        // a mix of 0.5 gives 1, and 0.25 gives 0.5.
        const auto ridge = 1.0f - std::abs (2.0f * (0.6f * n1 + 0.4f * n2) - 1.0f);
        // Grain and mottle are centred on zero, so they lighten and darken equally and leave the
        // mean brightness alone.
        const auto grain = hash (x, y, 3) - 0.5f;
        const auto mottle = valueNoise (fx / 160.0f, fy / 160.0f, 4) - 0.5f;

        // Broad light from above the centre, falling off to the sides and the bottom.
        const auto u = fx / (float) W - 0.5f, v = fy / (float) H;
        // At the middle of the top edge this is 1.22; at the middle of the bottom edge it is about
        // 0.86.
        auto light = 1.0f + 0.22f * std::exp (-(u * u) * 3.0f - v * 1.6f) - 0.18f * v * v;

        // Cubing narrows the crests: a ridge of 0.5 counts only as 0.125. The whole factor stays
        // between 0.875 and 1.145.
        light *= 0.93f + 0.16f * ridge * ridge * ridge + 0.05f * grain + 0.06f * mottle;

        // Bevelled edge: lit on top and left, shaded on the bottom and right.
        const auto dl = fx, dt = fy, dr = (float) W - 1.0f - fx, db = (float) H - 1.0f - fy;
        // The distance to the nearest edge is a copy of one of the four values, so the exact
        // comparisons below do find it.
        const auto d = jmin (jmin (dl, dr), jmin (dt, db));
        if (d < bevel)
        {
            const auto t = 1.0f - d / bevel;
            float edgeLight = 0.0f;
            // At the corners two distances tie, and the order of these tests decides: top wins
            // over left and right, and the bottom gets what remains.
            if (d == dt) edgeLight = 0.55f;
            else if (d == dl) edgeLight = 0.3f;
            else if (d == dr) edgeLight = -0.35f;
            else edgeLight = -0.5f;
            // The effect is full at the edge and fades with the square of the distance. On the top
            // side the factor is 1.55 at the rim and about 1.14 halfway in.
            light *= 1.0f + edgeLight * t * t;
            if (d < 1.5f)
                light *= 0.55f; // the cut edge of the plate
        }

        // One light value scales all three channels, so the paint keeps its hue. Clamping comes
        // before the cast, since a float outside the byte range has no defined conversion.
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
        // The metal is a rectangle covering the plate's pixel bounds, with its own origin; the
        // clip below gives it the rounded corners.
        Image metal = makeImage (area.getWidth(), area.getHeight());
        forEachPixel (metal, [&] (int x, int y, PixelARGB& p)
        {
            // Noise stretched along x and squeezed along y makes horizontal streaks: long ones
            // from the first term, shorter scratches from the second.
            const auto streak = valueNoise ((float) x / 90.0f, (float) y * 1.7f, 7) * 0.6f + valueNoise ((float) x / 9.0f, (float) y * 2.3f, 8) * 0.4f;
            const auto v = (float) y / (float) area.getHeight();
            // A soft bright band lies at 30% of the height: the sheen is about 0.90 there and 0.66
            // at the bottom edge.
            const auto sheen = 0.78f + 0.16f * std::exp (-std::pow ((v - 0.3f) * 3.2f, 2.0f)) - 0.12f * v;
            const auto l = jlimit (0.0f, 255.0f, 200.0f * sheen * (0.9f + 0.14f * streak + 0.03f * (hash (x, y, 9) - 0.5f)));
            p.setARGB (255, (uint8) l, (uint8) (l * 0.985f), (uint8) (l * 0.96f));
        });
        // The saved state ends with this block and takes the clip with it. Otherwise the outer
        // half of the bevel stroke below would be cut off.
        Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (shape, px);
        g.drawImageAt (metal, area.getX(), area.getY());
    }

    // Bevel: bright top edge, dark bottom edge.
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.8f), 0, plate.getY() * assetScale,
                                       Colours::black.withAlpha (0.6f), 0, plate.getBottom() * assetScale, false));
    // The path is transformed before it is stroked, so the width is in pixels and has to be scaled
    // here to stay 1.6 layout units.
    g.strokePath (shape, PathStrokeType (1.6f * assetScale), px);

    // Engraving: a dark fill with a light lower lip.
    for (auto* text : { &face.titleInk, &face.subtitleInk })
    {
        g.setColour (Colours::white.withAlpha (0.55f));
        // The shift is applied after the scaling, so it is 1.2 pixels. The dark fill that follows
        // covers all of this but a thin lower rim.
        g.fillPath (*text, px.translated (0.0f, 1.2f));
        g.setColour (Colour (0xff1a1113));
        fill (g, *text);
    }
    g.setColour (Colour (0xff1a1113));
    g.fillRect ((Rectangle<float> (plate.getX() + 40.0f, plate.getY() + 56.5f, plate.getWidth() - 80.0f, 1.2f) * assetScale));
}

void drawScrew (Graphics& g, Point<float> c, float radius, float slotAngle)
{
    // Centre and radius are converted once here, and everything after this is in pixels.
    const auto cp = toPx (c);
    const auto r = radius * assetScale;
    // Countersink shadow and ring.
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.8f), cp.x, cp.y, Colours::transparentBlack, cp.x + r * 1.5f, cp.y, true));
    // The gradient reaches full transparency at 1.5 radii, exactly the edge of this circle, so the
    // shadow has no visible rim. It is shifted right and down, away from the highlight on the
    // head.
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
    // Half the slot's length, kept at 0.86 of the radius so that its ends stay inside the head. An
    // angle of 0 lies flat, and larger angles turn clockwise because y points down.
    const Point<float> d (std::cos (a) * r * 0.86f, std::sin (a) * r * 0.86f);
    g.setColour (Colours::white.withAlpha (0.35f));
    // The light line goes down first, 1.5 pixels lower, so only its lower edge shows beside the
    // dark slot.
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
    // The tone darkens, brightens and darkens again down the plate; a plain two-colour fade would
    // look like matt paint rather than chrome.
    chrome.addColour (0.35, Colour (0xff8a9098));
    chrome.addColour (0.55, Colour (0xffc3c8cf));
    g.setGradientFill (chrome);
    fill (g, plate);

    Path inner;
    inner.addRoundedRectangle (slot.reduced (3.0f), 3.5f);
    g.setGradientFill (ColourGradient (Colour (0xff15161a), 0, slot.getY() * assetScale, Colour (0xff2a2c31), 0, slot.getBottom() * assetScale, false));
    fill (g, inner);

    Path groove;
    // The groove ends 7 units short of the slot at either end, so the slot must be taller than 14
    // units.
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
    // The gradient covers the well's bounds, 5 units beyond the face on each side. It is darkest
    // at the top, where the upper wall would shade it.
    g.setGradientFill (ColourGradient (Colour (0xff050405), 0, (face.getY() - 5.0f) * assetScale,
                                       Colour (0xff2b2227), 0, (face.getBottom() + 5.0f) * assetScale, false));
    fill (g, well);
    g.setColour (Colours::white.withAlpha (0.12f));
    g.strokePath (well, PathStrokeType (1.0f), px.translated (0.0f, 1.2f));
}

/** The scale of a knob: tick marks and the legends. */
void addScaleInk (Path& ink, const KnobDesign& k, const Scale& scale, bool withLegends, bool withTicks)
{
    // Radius of the tick circle, which follows both the knob's radius and its scale. A radius of
    // 100 at a knobScale of 0.86 gives 100 - 21 + 19 = 98.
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
            // The line is replaced by its own outline, because the ink is filled later and a bare
            // line has no area to fill.
            PathStrokeType (1.5f).createStrokedPath (tick, tick);
            ink.addPath (tick);
            // A shorter tick halfway to the next legend: legends at 0 and 30 get one at 15. The
            // last legend has no successor, and the legends must be in order of angle for the
            // middle to make sense.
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
        // These angles count clockwise from the top, so the arc leaves a quarter circle open at
        // the bottom.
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
    // The ink is drawn on a layer of its own so that the wear changes only the ink, not the paint
    // under it.
    auto layer = makeImage (panel.getWidth(), panel.getHeight());
    {
        Graphics g (layer);
        g.setColour (colour);
        fill (g, ink);
    }
    Image::BitmapData dst (panel, Image::BitmapData::readWrite);
    Image::BitmapData src (layer, Image::BitmapData::readOnly);
    // Only the ink's surroundings are visited, with 2 spare pixels for softened edges. Cutting the
    // area to the panel keeps the pixel pointers inside both images.
    const auto bounds = (ink.getBounds() * assetScale).getSmallestIntegerContainer().expanded (2).getIntersection (panel.getBounds());
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
        {
            auto s = *reinterpret_cast<PixelARGB*> (src.getPixelPointer (x, y));
            if (s.getAlpha() == 0)
                continue;
            // Opacity varies between 0.82 and 1; a noise value of 0.5 gives 0.91. The seed lets
            // separate prints wear in different places.
            const auto wear = 0.82f + 0.18f * valueNoise ((float) x / 2.5f, (float) y / 2.5f, seed);
            s.multiplyAlpha (wear);
            // Blending keeps an opaque panel opaque, while on a transparent image the ink brings
            // its own alpha with it.
            reinterpret_cast<PixelARGB*> (dst.getPixelPointer (x, y))->blend (s);
        }
}

/** Lit legends: a bright print with a soft glow around it, on transparency. */
void drawLit (Graphics& g, const Path& ink)
{
    const auto p = inPixels (ink);
    // Three shadows without offset are stacked to make a glow denser than one pass gives, with the
    // tighter third one strongest next to the letters. The print must come after them to stay
    // crisp.
    DropShadow (litGlow.withAlpha (1.0f), 5, {}).drawForPath (g, p);
    DropShadow (litGlow.withAlpha (0.7f), 5, {}).drawForPath (g, p);
    DropShadow (litGlow.withAlpha (0.6f), 2, {}).drawForPath (g, p);
    g.setColour (litInk);
    g.fillPath (p);
    // A thin wash of white over the same shape lifts the print above its glow.
    g.setColour (Colours::white.withAlpha (0.35f));
    g.fillPath (p);
}
} // namespace

//==============================================================================
// Caps

Image drawCap (CapColours c)
{
    // The skirt's radius of 88 in a half width of 129 leaves 41 transparent pixels on each side.
    // All sizes here are pixels, so assetScale has no effect on the cap.
    constexpr int size = 258;
    auto image = makeImage (size, size);
    Graphics g (image);
    const Point<float> o (129.0f, 129.0f);
    const auto skirt = 88.0f, top = 74.0f;

    // Skirt: a moulded ring of grip flutes, shaded round the cone.
    ColourGradient skirtFill (c.body, o.x, o.y, c.deep, o.x + skirt, o.y, true);
    // The middle stop sits at 74 / 88, about 0.84, where the top begins. The fade from there to
    // the deep colour is therefore spread over the part of the skirt that stays visible.
    skirtFill.addColour (top / skirt, c.body.darker (0.2f));
    g.setGradientFill (skirtFill);
    g.fillEllipse (Rectangle<float> (skirt * 2, skirt * 2).withCentre (o));
    constexpr int flutes = 40;
    for (int i = 0; i < flutes; ++i)
    {
        // Each of the 40 flutes takes 9 degrees: a dark half of 4.5 degrees, then a light sliver
        // of about 1 degree at its end.
        const auto a0 = MathConstants<float>::twoPi * (float) i / flutes;
        const auto a1 = a0 + MathConstants<float>::twoPi * 0.5f / flutes;
        Path flute;
        // The last argument is the inner radius as a share of the outer: 76 / 87 keeps the flute
        // in the ring outside the top.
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
    // This disc has a radius of 76 and the face drawn over it 72, so a rim 4 pixels wide is left
    // as the bevel.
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
        // The radius grows in steps of 3 from 8, so it is even and odd in turn and the rings
        // alternate between light and dark.
        g.setColour ((int) r % 2 == 0 ? Colours::white.withAlpha (0.025f) : Colours::black.withAlpha (0.035f));
        g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (o), 1.0f);
    }

    // Pointer: an engraved line filled with paint, running over the top and down the skirt.
    Path line;
    // The pointer stands straight up, from 86 pixels above the centre to 28 above it, so it
    // crosses the bevel onto the skirt.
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
    // One ridge every 4 degrees, dark and light in turn, each about 1.4 degrees wide so that bare
    // metal shows between them.
    for (int i = 0; i < 90; ++i)
    {
        const auto a = MathConstants<float>::twoPi * (float) i / 90.0f;
        Path ridge;
        // An inner share of 64 / 80 = 0.8 keeps the ridges off the spun top.
        ridge.addPieSegment (Rectangle<float> (outer * 2, outer * 2).withCentre (o), a, a + 0.025f, top / outer);
        g.setColour (i % 2 == 0 ? Colours::black.withAlpha (0.45f) : Colours::white.withAlpha (0.35f));
        g.fillPath (ridge);
    }
    // Spun top: fine concentric brushing.
    g.setGradientFill (ColourGradient (Colour (0xffe3e5e8), o.x, o.y, Colour (0xff8d9198), o.x + top, o.y, true));
    g.fillEllipse (Rectangle<float> (top * 2, top * 2).withCentre (o));
    for (float r = 2.0f; r < top; r += 1.0f)
    {
        // Two independent hash values for each ring choose its colour and its strength, the latter
        // from 0.05 to 0.1. The brushing looks random but comes out the same on each call.
        g.setColour ((hash ((int) r, 0, 11) > 0.5f ? Colours::white : Colours::black).withAlpha (0.05f + 0.05f * hash ((int) r, 1, 11)));
        g.drawEllipse (Rectangle<float> (r * 2, r * 2).withCentre (o), 0.8f);
    }
    g.setColour (Colours::black.withAlpha (0.5f));
    g.drawEllipse (Rectangle<float> (top * 2, top * 2).withCentre (o), 1.2f);
    g.setColour (Colour (0xff15161a));
    // Runs from 60 pixels above the centre to 18 above it, so it stays on the spun top.
    g.fillRoundedRectangle (o.x - 2.2f, o.y - top + 4.0f, 4.4f, top - 22.0f, 2.0f);
    return image;
}

Image drawCapLight()
{
    constexpr int size = 152;
    auto image = makeImage (size, size);
    Graphics g (image);
    const Point<float> o (76.0f, 76.0f);
    const auto r = 73.0f;
    Path disc;
    disc.addEllipse (Rectangle<float> (r * 2, r * 2).withCentre (o));
    // The clip lets the shade fill the whole image below and still end at the disc's edge; outside
    // it the picture stays transparent.
    g.reduceClipRegion (disc);

    ColourGradient shade (Colours::transparentBlack, o.x - r * 0.3f, o.y - r * 0.35f, Colours::black.withAlpha (0.4f), o.x + r * 0.9f, o.y + r * 0.9f, true);
    // Transparent up to 55% of the way, so only the lower right side of the disc darkens.
    shade.addColour (0.55, Colours::transparentBlack);
    g.setGradientFill (shade);
    g.fillRect (image.getBounds());

    ColourGradient highlight (Colours::white.withAlpha (0.5f), o.x - r * 0.38f, o.y - r * 0.42f, Colours::transparentWhite, o.x + r * 0.25f, o.y + r * 0.2f, true);
    highlight.addColour (0.35, Colours::white.withAlpha (0.18f));
    g.setGradientFill (highlight);
    g.fillEllipse (Rectangle<float> (r * 1.3f, r * 1.05f).withCentre (o + Point<float> (-r * 0.25f, -r * 0.35f)));

    // A thin reflection of the room on the upper rim.
    Path rim;
    // From just below the left side, over the upper left, to just past the top.
    rim.addCentredArc (o.x, o.y, r - 3.0f, r - 3.0f, 0.0f, degreesToRadians (-100.0f), degreesToRadians (10.0f), true);
    g.setColour (Colours::white.withAlpha (0.25f));
    g.strokePath (rim, PathStrokeType (2.0f, PathStrokeType::curved, PathStrokeType::rounded));
    return image;
}

//==============================================================================
// Lever strips

Image drawLeverStrip (bool horizontal)
{
    // The frames lie side by side in one strip of 25 × 240 = 6000 pixels. An odd count gives an
    // exact upright frame, index 12.
    constexpr int frame = 240, frames = 25;
    auto strip = makeImage (frame * frames, frame);
    Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        Graphics::ScopedSaveState state (g);
        // Keeps blurred shadows out of the neighbouring frames. The saved state must be restored
        // each time round, because clips intersect and the second frame would otherwise have
        // nothing left to draw on.
        g.reduceClipRegion (i * frame, 0, frame, frame);
        const Point<float> o ((float) i * frame + frame * 0.5f, frame * 0.5f);
        // Runs from -1 to 1 over the strip: frame 0 leans 30 degrees one way, frame 12 stands
        // upright, frame 18 leans 15 and frame 24 leans 30 the other way.
        const auto t = -1.0f + 2.0f * (float) i / (float) (frames - 1);
        const auto theta = degreesToRadians (30.0f * t);
        const Point<float> axis = horizontal ? Point<float> (1.0f, 0.0f) : Point<float> (0.0f, 1.0f);
        // A quarter turn from the axis. Everything below is built from these two directions, so
        // one body of code serves both orientations.
        const Point<float> across (-axis.y, axis.x);

        constexpr float focal = 620.0f, length = 150.0f;
        auto project = [&] (float s, float sideways)
        {
            const auto along = s * std::sin (theta), z = s * std::cos (theta);
            // Perspective: points nearer the eye move outwards and grow. Upright, the point at 150
            // is enlarged by 620 / 470, about 1.32. The focal distance must stay above the lever's
            // length, or the divisor reaches zero.
            const auto k = focal / (focal - z);
            return o + (axis * along + across * sideways) * k;
        };
        // The same enlargement for sizes rather than positions; the ball's radius uses it.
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
        // The nut is already in pixels, so it goes to the shadow without inPixels.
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
            // The shadow's tip moves with the lean and is thrown further the higher the real tip
            // stands: upright, at 150, it lands 18 pixels right and 33 down.
            const auto tip = o + axis * tipAlong + Point<float> (0.12f, 0.22f) * height;
            shadow.startNewSubPath (o + across * 6.0f);
            shadow.lineTo (tip + across * 5.0f);
            shadow.lineTo (tip - across * 5.0f);
            shadow.lineTo (o - across * 6.0f);
            shadow.closeSubPath();
            shadow.addEllipse (Rectangle<float> (26.0f, 26.0f).withCentre (tip));
        }
        // Drawn after the nut and before the shaft, so it falls across the nut but not on the rod.
        // The path itself is never filled; only its blur is seen.
        DropShadow (Colours::black.withAlpha (0.55f), 9, {}).drawForPath (g, shadow);

        // Shaft: a tapered chrome rod, banded across its width.
        const auto base0 = project (0.0f, 7.5f), base1 = project (0.0f, -7.5f);
        // The rod stops short of the full length because the ball, centred 6 from the end, hides
        // its tip.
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
        // The shading runs across the rod, 8 pixels to either side of its middle, just wider than
        // the 7.5 of its base, so the bands follow the lever in both orientations.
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
        // The ball grows as the lever comes upright: about 17.1 pixels in radius there against
        // 16.4 at full lean.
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

Pictures drawFace (const Face& face)
{
    Pictures out;
    const auto blank = drawBlankPanel();
    // Image copies share their pixels, so a real copy is needed. Without it the drawing below
    // would also mark the blank panel, which the note scale's patches are cut from later.
    out.face = blank.createCopy();

    {
        // The block closes the drawing context before the pixels are worked on directly further
        // down.
        Graphics g (out.face);
        drawTitlePlate (g, face);

        const std::array<Point<float>, 6> screws { Point<float> { 24.0f, 24.0f }, { 1576.0f, 24.0f }, { 24.0f, 696.0f }, { 1576.0f, 696.0f }, { 800.0f, 696.0f }, { 800.0f, 24.0f } };
        // Each slot is turned 53 degrees further than the last, giving 17, 70, 123 and so on, so
        // the screws do not look stamped from one picture.
        for (size_t i = 0; i < screws.size(); ++i)
            drawScrew (g, screws[i], 7.5f, 17.0f + 53.0f * (float) i);
        drawScrew (g, { face.titlePlate.getX() + 18.0f, face.titlePlate.getCentreY() }, 4.5f, 40.0f);
        drawScrew (g, { face.titlePlate.getRight() - 18.0f, face.titlePlate.getCentreY() }, 4.5f, 125.0f);

        // Only the fixed parts are painted here; the levers come from drawLeverStrip.
        for (auto& s : face.switches)
            drawSlot (g, s.slot);
        drawButtonWell (g, face.inButton);
    }

    Path frames, legends;
    for (auto& s : face.sections)
    {
        Path frame;
        // Pulled in by 1 unit so that the 1.6 wide line, 0.8 to each side, stays inside the
        // section.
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
        // The gaps are cut on a separate layer; clearing them on the face itself would remove the
        // paint as well.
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
            // Rounded outwards to whole pixels, then cut to the layer so that no pointer leaves
            // it.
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
                // Starts from opaque ink and scales it by both edge coverage and wear. Coverage of
                // 128 with noise at 0.5 gives about 0.5 × 0.91 = 0.46.
                auto s = PixelARGB (255, inkColour.getRed(), inkColour.getGreen(), inkColour.getBlue());
                s.multiplyAlpha ((float) a / 255.0f * (0.82f + 0.18f * valueNoise ((float) x / 2.5f, (float) y / 2.5f, 21)));
                reinterpret_cast<PixelARGB*> (dst.getPixelPointer (x, y))->blend (s);
            }
    }
    // All legends go down in a single print after the frame lines, so where legends overlap each
    // other the ink is not laid twice.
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
            // Source and target are the same rectangle, so the texture continues that of the face
            // and the patch shows no seam.
            g.drawImage (blank, r.getX(), r.getY(), r.getWidth(), r.getHeight(), r.getX(), r.getY(), r.getWidth(), r.getHeight());
        }
    }
    Path altInk;
    for (auto& l : speed.alternate->legends)
        altInk.addPath (l.ink);
    altInk.addPath (speed.altUnitInk);
    // Printed after the patches, so the ink blends with their paint as it does on the face.
    printInk (out.alt, altInk, inkColour, 22);

    // The lit form of the note scale. It has no patches, so everything but the legends and their
    // glow stays transparent.
    out.litAlt = makeImage (out.face.getWidth(), out.face.getHeight());
    {
        Graphics g (out.litAlt);
        for (auto& l : speed.alternate->legends)
            drawLit (g, l.ink);
    }
    return out;
}
} // namespace quorvane::artwork
