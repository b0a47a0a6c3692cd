/*
 * Decodes the embedded pictures and checks their pixels against the embedded layout, without
 * opening an editor. Layout rectangles are scaled to picture pixels, and the alpha found there
 * tells whether something is painted. The overlays are tested from two sides: strong enough where
 * the layout wants them, and blank outside the areas allowed for them. A legend moved well away in
 * only one of the two sources therefore fails. Caps and lever strips are sampled at fixed pixels
 * instead.
 */
#include "editor/FaceplateLayout.h"
#include "resources/BinaryData.h"

#include <gtest/gtest.h>

namespace
{
// An unknown name and data that cannot be decoded both come back as an invalid image, so tests
// check isValid before reading pixels.
juce::Image picture (const char* name)
{
    int size = 0;
    auto* data = BinaryData::getNamedResource (name, size);
    if (data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

FaceplateLayout embeddedLayout()
{
    return FaceplateLayout::parse (juce::String::fromUTF8 (BinaryData::layout_json, BinaryData::layout_jsonSize));
}

/** The picture pixels under a layout rectangle. */
juce::Rectangle<int> pixelsUnder (juce::Rectangle<float> r, float assetScale)
{
    // Rounds outwards, so a pixel only partly under the rectangle counts: at a scale of 2, x from
    // 10.3 to 20.3 covers pixels 20 up to 41.
    return (r * assetScale).getSmallestIntegerContainer();
}

// Clipping keeps the reads inside the image. An area with no pixels left gives 0, the same as a
// transparent one.
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());
    return result;
}

// Starts from 255 and lowers it, so one translucent pixel brings the result down; an area with no
// pixels left gives 255.
int minAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 255;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmin (result, (int) image.getPixelAt (x, y).getAlpha());
    return result;
}

/** Counts the visible pixels of an overlay that lie outside every allowed area. */
int strayPixels (const juce::Image& overlay, const std::vector<juce::Rectangle<int>>& allowed)
{
    // The mask starts out cleared and turns white where paint is allowed, so areas may overlap and
    // a stray pixel still counts once.
    juce::Image mask (juce::Image::SingleChannel, overlay.getWidth(), overlay.getHeight(), true);
    {
        // The graphics context ends with this block, so the fills are finished before the mask is
        // read.
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        for (auto& r : allowed)
            g.fillRect (r);
    }
    const juce::Image::BitmapData pixels (overlay, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData maskPixels (mask, juce::Image::BitmapData::readOnly);
    int stray = 0;
    for (int y = 0; y < overlay.getHeight(); ++y)
        for (int x = 0; x < overlay.getWidth(); ++x)
            if (*maskPixels.getPixelPointer (x, y) == 0 && pixels.getPixelColour (x, y).getAlpha() > 0)
                ++stray;
    return stray;
}

TEST (FaceplateArtwork, EveryPictureDecodesAtItsSize)
{
    struct Expected { const char* name; int w, h; };
    // A toggle strip holds 25 square frames of 240 pixels side by side, so it is 6000 wide.
    const Expected expected[] = {
        { "panel_bg_jpg", 3200, 1440 }, { "panel_lit_png", 3200, 1440 }, { "panel_alt_png", 3200, 1440 },
        { "panel_lit_alt_png", 3200, 1440 }, { "cap_red_png", 258, 258 }, { "cap_dark_png", 258, 258 },
        { "cap_blue_png", 258, 258 }, { "cap_knurl_png", 174, 174 }, { "cap_light_png", 152, 152 },
        { "toggle_vertical_png", 25 * 240, 240 }, { "toggle_horizontal_png", 25 * 240, 240 },
    };
    for (auto& e : expected)
    {
        SCOPED_TRACE (e.name);
        const auto image = picture (e.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), e.w);
        EXPECT_EQ (image.getHeight(), e.h);
    }
    EXPECT_FALSE (picture ("panel_bg_png").isValid());
}

TEST (FaceplateArtwork, ResourceTableLooksUpByName)
{
    // No resource can have this size, so the check below shows that the lookup wrote it.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("layout_json", size), BinaryData::layout_json);
    EXPECT_EQ (size, BinaryData::layout_jsonSize);
    EXPECT_EQ (BinaryData::getNamedResource ("panel_alt2_png", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResource ("cap_knurl_png", size), BinaryData::cap_knurl_png);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("ArchivoNarrowBold_ttf"), "ArchivoNarrow-Bold.ttf");

    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::ArchivoNarrowBold_ttf, (size_t) BinaryData::ArchivoNarrowBold_ttfSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().containsIgnoreCase ("Archivo Narrow"));
}

TEST (FaceplateArtwork, LitOverlayGlowsUnderEveryPrimaryLegendOnly)
{
    const auto layout = embeddedLayout();
    const auto lit = picture ("panel_lit_png");
    ASSERT_TRUE (lit.isValid());

    // Two margins are at work: the glow must reach alpha 200 within 2 units of a label, but may
    // spread as far as 6 units before it counts as stray.
    std::vector<juce::Rectangle<int>> allowed;
    for (auto& k : layout.knobs)
        for (size_t i = 0; i < k.labels.size(); ++i)
        {
            // What the knob draws of the lit picture: the label grown by 2.
            const auto region = pixelsUnder (k.labels[i].expanded (2.0f), layout.assetScale);
            EXPECT_GE (maxAlpha (lit, region), 200) << k.param << " label " << i;
            allowed.push_back (pixelsUnder (k.labels[i].expanded (6.0f), layout.assetScale));
        }
    EXPECT_EQ (strayPixels (lit, allowed), 0);

    // Under the cap and between legends there is nothing.
    for (auto& k : layout.knobs)
        EXPECT_EQ (maxAlpha (lit, pixelsUnder (juce::Rectangle<float> (60.0f, 60.0f).withCentre (k.centre), layout.assetScale)), 0) << k.param;
}

TEST (FaceplateArtwork, AlternateOverlaysCoverTheirPatches)
{
    const auto layout = embeddedLayout();
    ASSERT_FALSE (layout.knobs.empty());
    ASSERT_TRUE (layout.knobs[0].alternates[0].has_value());
    const auto& alt = *layout.knobs[0].alternates[0];

    const auto legends = picture ("panel_alt_png");
    const auto litLegends = picture ("panel_lit_alt_png");
    ASSERT_TRUE (legends.isValid());
    ASSERT_TRUE (litLegends.isValid());

    std::vector<juce::Rectangle<int>> patchAreas;
    for (auto& patch : alt.patches)
    {
        const auto area = pixelsUnder (patch, layout.assetScale);
        // The least alpha must be full, because one translucent pixel would let the picture
        // beneath show through the patch.
        EXPECT_EQ (minAlpha (legends, area), 255) << patch.toString();
        patchAreas.push_back (area);
    }
    EXPECT_EQ (strayPixels (legends, patchAreas), 0);

    // The lit counterpart is held to the labels, not the patches, with the same margins as the
    // main lit overlay.
    std::vector<juce::Rectangle<int>> allowed;
    for (auto& label : alt.labels)
    {
        EXPECT_GE (maxAlpha (litLegends, pixelsUnder (label.expanded (2.0f), layout.assetScale)), 200) << label.toString();
        allowed.push_back (pixelsUnder (label.expanded (6.0f), layout.assetScale));
    }
    EXPECT_EQ (strayPixels (litLegends, allowed), 0);
}

TEST (FaceplateArtwork, CapsPointUpAndLeversThrowFromUpOrLeft)
{
    // The painted pointer is light; the cap's lower half carries none.
    for (auto* name : { "cap_red_png", "cap_dark_png", "cap_blue_png" })
    {
        const auto cap = picture (name);
        ASSERT_TRUE (cap.isValid());
        // The centre of a 258-pixel cap is at 129, so these points lie 50 pixels above and below
        // it, at y 79 and 179.
        const auto above = cap.getPixelAt (129, 129 - 50).getBrightness();
        const auto below = cap.getPixelAt (129, 129 + 50).getBrightness();
        EXPECT_GT (above, below + 0.3f) << name;
        EXPECT_EQ (cap.getPixelAt (2, 2).getAlpha(), 0) << name;
    }

    auto opaqueIn = [] (const juce::Image& strip, int frame, juce::Rectangle<int> area)
    {
        int count = 0;
        // Areas are given within one frame and shifted to the wanted one: frame 24 starts at x
        // 5760.
        area += juce::Point<int> (frame * 240, 0);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += strip.getPixelAt (x, y).getAlpha() > 200 ? 1 : 0;
        return count;
    };

    const auto vertical = picture ("toggle_vertical_png");
    // Each box holds 40 by 70, or 2800, pixels. More than 100 opaque ones show that the lever is
    // there without fixing its shape, while the opposite box must have none.
    const juce::Rectangle<int> top (100, 0, 40, 70), bottom (100, 170, 40, 70);
    EXPECT_GT (opaqueIn (vertical, 0, top), 100);
    EXPECT_EQ (opaqueIn (vertical, 0, bottom), 0);
    EXPECT_GT (opaqueIn (vertical, 24, bottom), 100);
    EXPECT_EQ (opaqueIn (vertical, 24, top), 0);

    const auto horizontal = picture ("toggle_horizontal_png");
    const juce::Rectangle<int> left (0, 100, 70, 40), right (170, 100, 70, 40);
    EXPECT_GT (opaqueIn (horizontal, 0, left), 100);
    EXPECT_EQ (opaqueIn (horizontal, 0, right), 0);
    EXPECT_GT (opaqueIn (horizontal, 24, right), 100);
    EXPECT_EQ (opaqueIn (horizontal, 24, left), 0);
}
} // namespace
