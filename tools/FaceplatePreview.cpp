// Writes a picture of the faceplate as the editor shows it with every control at its default:
// the embedded face, caps turned to their values with their shadows and light, the glowing
// legend of each knob, the levers and the lit IN button.
//
//   quorvane_faceplate_preview [--sync] <out.png> [width in pixels] [x y w h: a part of the face, in layout units]
//
// --sync shows the TEMPO lever on SYNC and the speed knob on its note scale.

#include <JuceHeader.h>

#include "editor/FaceplateLayout.h"
#include "processor/PluginProcessor.h"
#include "resources/BinaryData.h"

#include <cmath>

using namespace juce;

namespace
{
Image resourceImage (const char* name)
{
    int size = 0;
    if (auto* data = BinaryData::getNamedResource (name, size))
        return ImageFileFormat::loadFrom (data, (size_t) size);
    return {};
}

float labelProportion (const FaceplateLayout::Knob& k, Rectangle<float> label)
{
    const auto v = label.getCentre() - k.centre;
    const auto theta = radiansToDegrees (std::atan2 (v.x, -v.y));
    return jlimit (0.0f, 1.0f, (theta + 135.0f) / 270.0f);
}

void drawRegion (Graphics& g, const Image& picture, Rectangle<float> area, float assetScale)
{
    const auto r = (area * assetScale).getSmallestIntegerContainer().getIntersection (picture.getBounds());
    if (r.isEmpty())
        return;
    g.setOpacity (1.0f);
    g.drawImageTransformed (picture.getClippedImage (r), AffineTransform::scale (1.0f / assetScale)
                                                             .translated ((float) r.getX() / assetScale, (float) r.getY() / assetScale));
}

void drawKnob (Graphics& g, const FaceplateLayout& layout, const FaceplateLayout::Knob& k, float s,
               const Image& cap, const Image& light, const Image& lit)
{
    // The legend nearest the pointer glows.
    if (! k.labels.empty() && lit.isValid())
    {
        size_t best = 0;
        for (size_t i = 1; i < k.labels.size(); ++i)
            if (std::abs (labelProportion (k, k.labels[i]) - s) < std::abs (labelProportion (k, k.labels[best]) - s))
                best = i;
        drawRegion (g, lit, k.labels[best].expanded (2.0f), layout.assetScale);
    }

    const auto c = k.centre;
    const auto r = 37.0f * k.scale;
    auto disc = [&] (Point<float> centre, float radius, std::initializer_list<std::pair<double, uint8>> stops)
    {
        ColourGradient grad (Colours::black.withAlpha (stops.begin()->second), centre, Colours::transparentBlack, centre + Point<float> (radius, 0.0f), true);
        for (auto& [at, alpha] : stops)
            grad.addColour (at, Colours::black.withAlpha (alpha));
        g.setGradientFill (grad);
        g.fillEllipse (Rectangle<float> (radius * 2, radius * 2).withCentre (centre));
    };
    const auto inner = 0.95 / 1.14;
    disc (c + Point<float> (3.5f * k.scale, 10.0f * k.scale), 1.6f * r, { { 0.0, 0x80 }, { 0.5, 0x80 }, { 0.725, 0x2d } });
    disc (c + Point<float> (0.5f * k.scale, 2.0f * k.scale), 1.14f * r, { { 0.0, 0xb2 }, { inner, 0xb2 }, { (1 - inner) * 0.45 + inner, 0x3e } });

    const auto angle = degreesToRadians (s * 270.0f - 135.0f);
    const auto f = k.scale / layout.assetScale;
    g.setOpacity (1.0f); // images take the opacity of the last colour set
    g.drawImageTransformed (cap, AffineTransform::translation (-cap.getWidth() * 0.5f, -cap.getHeight() * 0.5f)
                                     .scaled (f).rotated (angle).translated (c.x, c.y));

    for (int pass = 0; pass < 2; ++pass)
    {
        const auto radius = pass == 0 ? 44.0f * k.scale - 0.6f : 36.1f * k.scale;
        const auto thickness = pass == 0 ? 1.0f : 1.3f * k.scale;
        const auto strength = pass == 0 ? 0.14f : 0.24f;
        for (int i = 0; i < 18; ++i)
        {
            const auto a0 = -115.0f + 140.0f * (float) i / 18.0f, a1 = -115.0f + 140.0f * (float) (i + 1) / 18.0f;
            const auto m = degreesToRadians (((a0 + a1) * 0.5f + 45.0f) * 90.0f / 70.0f);
            const auto alpha = strength * jmax (0.0f, std::cos (m) * std::cos (m));
            Path arc;
            arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, degreesToRadians (a0), degreesToRadians (a1), true);
            g.setColour (Colours::white.withAlpha (jlimit (0.0f, 1.0f, alpha)));
            g.strokePath (arc, PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::butt));
        }
    }

    g.setOpacity (1.0f);
    g.drawImageTransformed (light, AffineTransform::translation (-light.getWidth() * 0.5f, -light.getHeight() * 0.5f)
                                       .scaled (f).translated (c.x, c.y));
}

void drawInButton (Graphics& g, Rectangle<float> face, bool on)
{
    const auto r = 5.0f, k = 1.0f;
    const auto inner = face.reduced (2.0f * k);
    if (on)
    {
        Path glow;
        glow.addRoundedRectangle (face.expanded (r), 2.0f * r);
        DropShadow (Colour (0x50a5ff).withAlpha (0.65f), 16, {}).drawForPath (g, glow);
    }
    g.setColour (Colour (0xffaeb4bd));
    g.fillRoundedRectangle (face, r);
    g.setGradientFill (ColourGradient (Colour (0xff37486a), 0, inner.getY(), Colour (0xff1c293f), 0, inner.getBottom(), false));
    g.fillRoundedRectangle (inner, 3.0f * k);
    if (on)
    {
        ColourGradient lit (Colour (0xffdcf2ff), inner.getCentreX(), inner.getY() + 0.4f * inner.getHeight(),
                            Colour (0xff1b5fd0), inner.getRight(), inner.getBottom(), true);
        lit.addColour (0.5, Colour (0xff4aa3ff));
        g.setGradientFill (lit);
        g.fillRoundedRectangle (inner, 3.0f * k);
    }
}

void drawSwitch (Graphics& g, const FaceplateLayout::Switch& s, const Image& strip, bool on)
{
    const auto h = strip.getHeight();
    const auto last = jmax (0, strip.getWidth() / jmax (1, h) - 1);
    const auto frame = on ? last : 0;
    const auto c = s.slot.getCentre();
    g.setOpacity (1.0f);
    g.drawImage (strip, c.x - 0.225f * (float) h, c.y - 0.225f * (float) h, 0.45f * (float) h, 0.45f * (float) h,
                 frame * h, 0, h, h);
}

/** The light and vignette the editor lays over the whole face. */
void drawAtmosphere (Graphics& g, float w, float h)
{
    g.setGradientFill (ColourGradient (Colour (0x1affe2b0), 0.5f * w, -0.15f * h, Colour (0x00ffe2b0), w, -0.15f * h, true));
    g.fillRect (0.0f, 0.0f, w, h);
    ColourGradient vignette (Colours::transparentBlack, 0.5f * w, 0.38f * h, Colour (0x3d000000), 0.5f * w + 0.72f * w, 0.38f * h, true);
    vignette.addColour (0.55, Colour (0x0d000000));
    g.setGradientFill (vignette);
    g.fillRect (0.0f, 0.0f, w, h);
    g.setGradientFill (ColourGradient (Colours::transparentBlack, 0, 0.72f * h, Colour (0x1f000000), 0, h, false));
    g.fillRect (0.0f, 0.0f, w, h);
}
} // namespace

int main (int argc, char** argv)
{
    const auto sync = argc > 1 && String (argv[1]) == "--sync";
    if (sync)
    {
        --argc;
        ++argv;
    }
    if (argc != 2 && argc != 3 && argc != 7)
    {
        std::fprintf (stderr, "usage: quorvane_faceplate_preview <out.png> [width] [x y w h]\n");
        return 2;
    }
    ScopedJuceInitialiser_GUI juce;

    const auto layout = FaceplateLayout::parse (String::fromUTF8 (BinaryData::layout_json, BinaryData::layout_jsonSize));
    Rectangle<float> area (0.0f, 0.0f, layout.width, layout.height);
    if (argc == 7)
        area = { (float) std::atof (argv[3]), (float) std::atof (argv[4]), (float) std::atof (argv[5]), (float) std::atof (argv[6]) };
    const auto width = argc >= 3 ? std::atoi (argv[2]) : 1200;
    const auto zoom = (float) width / area.getWidth();

    Image out (Image::RGB, width, roundToInt (area.getHeight() * zoom), true);
    {
        Graphics g (out);
        g.setImageResamplingQuality (Graphics::highResamplingQuality);
        g.addTransform (AffineTransform::translation (-area.getX(), -area.getY()).scaled (zoom));
        g.fillAll (Colour (0xff140d10));
        g.setOpacity (1.0f);
        g.drawImage (resourceImage ("panel_bg_jpg"), { 0.0f, 0.0f, layout.width, layout.height });

        QuorvaneEffectsAudioProcessor processor;
        auto& tree = processor.parameters;
        if (sync)
            tree.getParameter ("tremoloSync")->setValueNotifyingHost (1.0f);
        const auto light = resourceImage ("cap_light_png");
        const auto lit = resourceImage ("panel_lit_png");

        const auto altLegends = resourceImage ("panel_alt_png");
        const auto altLit = resourceImage ("panel_lit_alt_png");

        for (auto k : layout.knobs)
        {
            auto* litPicture = &lit;
            if (auto& alt = k.alternates[0]; alt.has_value() && tree.getRawParameterValue (alt->switchParam) != nullptr
                                              && tree.getRawParameterValue (alt->switchParam)->load() >= alt->showFrom)
            {
                // The note scale: its legends laid over the printed ones, patch by patch.
                for (auto& patch : alt->patches)
                    drawRegion (g, altLegends, patch, layout.assetScale);
                k.param = alt->param;
                k.labels = alt->labels;
                k.reversed = alt->reversed;
                litPicture = &altLit;
            }
            if (auto* p = tree.getParameter (k.param))
            {
                const auto cap = resourceImage (k.colour == "red" ? "cap_red_png" : k.colour == "blue" ? "cap_blue_png" : "cap_dark_png");
                const auto v = p->getValue();
                drawKnob (g, layout, k, k.reversed ? 1.0f - v : v, cap, light, *litPicture);
            }
        }

        for (auto& b : layout.buttons)
            if (auto* p = tree.getParameter (b.param))
                drawInButton (g, b.rect, p->getValue() >= 0.5f);

        for (auto& s : layout.switches)
            if (auto* p = tree.getParameter (s.param))
                drawSwitch (g, s, resourceImage (s.isHorizontal() ? "toggle_horizontal_png" : "toggle_vertical_png"), p->getValue() >= 0.5f);

        drawAtmosphere (g, layout.width, layout.height);
    }

    const File file (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    file.deleteFile();
    FileOutputStream stream (file);
    if (! stream.openedOk() || ! PNGImageFormat().writeImageToStream (out, stream))
    {
        std::fprintf (stderr, "quorvane_faceplate_preview: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
