#include "tools/artwork/Icon.h"

#include <cmath>

using namespace juce;

namespace quorvane::artwork
{
namespace
{
    constexpr int master = 512;

    /** Each target pixel the average of the source area it covers (premultiplied), so small sizes
        keep the cap's colour and outline instead of the aliasing a point sampler leaves. */
    Image shrink (const Image& source, int size)
    {
        const Image::BitmapData in (source, Image::BitmapData::readOnly);
        Image out (Image::ARGB, size, size, true, SoftwareImageType());
        Image::BitmapData to (out, Image::BitmapData::writeOnly);
        const auto step = static_cast<double> (source.getWidth()) / size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                double sum[4] = {}, weight = 0.0;
                const auto x0 = x * step, x1 = x0 + step, y0 = y * step, y1 = y0 + step;
                for (auto sy = static_cast<int> (y0); sy < static_cast<int> (std::ceil (y1)); ++sy)
                    for (auto sx = static_cast<int> (x0); sx < static_cast<int> (std::ceil (x1)); ++sx)
                    {
                        const auto w = (jmin (x1, sx + 1.0) - jmax (x0, static_cast<double> (sx)))
                                       * (jmin (y1, sy + 1.0) - jmax (y0, static_cast<double> (sy)));
                        const auto* p = in.getPixelPointer (sx, sy); // premultiplied B, G, R, A
                        for (int c = 0; c < 4; ++c)
                            sum[c] += w * p[c];
                        weight += w;
                    }
                auto* q = to.getPixelPointer (x, y);
                for (int c = 0; c < 4; ++c)
                    q[c] = static_cast<uint8> (jlimit (0.0, 255.0, std::round (sum[c] / weight)));
            }
        return out;
    }
} // namespace

std::map<int, Image> drawIcons (const Face& face, const Image& facePicture, const Image& redCap)
{
    // The speed knob, the first one placed, with its scale and name and a margin of the face.
    const auto& knob = face.knobs.front();
    const auto half = (knob.radius + 20.0f) * assetScale;
    const auto centre = (knob.centre + Point<float> (0.0f, 2.0f)) * assetScale;
    const auto crop = Rectangle<float> (half * 2.0f, half * 2.0f).withCentre (centre).toNearestInt();

    Image big (Image::ARGB, master, master, true, SoftwareImageType());
    {
        Graphics g (big);
        g.setImageResamplingQuality (Graphics::highResamplingQuality);
        const auto bounds = Rectangle<float> (static_cast<float> (master), static_cast<float> (master));
        const auto corner = master * 0.16f;
        Path square;
        square.addRoundedRectangle (bounds.reduced (master * 0.01f), corner);
        g.saveState();
        g.reduceClipRegion (square);
        g.drawImage (facePicture.getClippedImage (crop), bounds, RectanglePlacement::stretchToFit);
        // The cap a little larger than on the face, so that it still reads at 16 pixels; its skirt
        // is 88 of the cap picture's 258 pixels.
        const auto skirt = knob.hitRadius * assetScale * master / static_cast<float> (crop.getWidth()) * 1.2f;
        const auto capSide = skirt * 258.0f / 88.0f;
        g.drawImage (redCap, Rectangle<float> (capSide, capSide).withCentre (bounds.getCentre()));
        g.restoreState();
        g.setColour (Colour (0xffc8963c));
        g.strokePath (square, PathStrokeType (master * 0.018f));
    }

    std::map<int, Image> icons;
    for (const auto size : iconSizes)
        icons[size] = shrink (big, size);
    return icons;
}
} // namespace quorvane::artwork
