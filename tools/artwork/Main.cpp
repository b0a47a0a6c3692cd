// Draws the faceplate artwork and writes the layout document from the same geometry, so the
// pictures and the layout can never disagree; then writes the resource table that embeds
// them (BinaryData.cpp), and the application icon (icons/icon-<size>.png).
//
//   quorvane_artwork <ArchivoNarrow-Bold.ttf> <output folder>

#include "tools/artwork/Drawing.h"
#include "tools/artwork/Geometry.h"
#include "tools/artwork/Icon.h"
#include "tools/artwork/Layout.h"
#include "tools/artwork/Resources.h"
#include "tools/BrokenPipes.h"

#include <cstdio>

using namespace juce;
using namespace quorvane::artwork;

// Runs as one pass: the font bytes become a `Type`, `build` uses it to fill the `Face`, and
// pictures, layout text and icons are all drawn from that filled face. Encoded files gather in
// memory under their file names and reach the disk only once the whole set matches the resource
// list. Exit codes are 0 for success, 1 for a failed read, list check or write, and 2 for wrong
// arguments.
int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: quorvane_artwork <ArchivoNarrow-Bold.ttf> <output folder>\n");
        return 2;
    }

    // `getChildFile` takes an absolute path as it stands, so both arguments may be relative or
    // absolute.
    const File fontFile (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const File outDir (File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    MemoryBlock ttf;
    // An empty file loads without error, hence the separate size test.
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
    const auto layoutText = writeLayout (face);

    std::map<String, MemoryBlock> made;
    // JPEG holds no transparency, so only the face uses it; the overlays need PNG.
    made["panel_bg.jpg"] = encode (pictures.face, true);
    made["panel_lit.png"] = encode (pictures.lit, false);
    made["panel_alt.png"] = encode (pictures.alt, false);
    made["panel_lit_alt.png"] = encode (pictures.litAlt, false);
    // Kept as an image, not just encoded, because the icon is drawn from it further down.
    const auto redCap = drawCap ({ Colour (0xff9c1c1a), Colour (0xff3a0807), Colour (0xffff9a8a), Colour (0xfff4ead8) });
    made["cap_red.png"] = encode (redCap, false);
    made["cap_dark.png"] = encode (drawCap ({ Colour (0xff262324), Colour (0xff080708), Colour (0xff9a9496), Colour (0xfff0e6d2) }), false);
    made["cap_blue.png"] = encode (drawCap ({ Colour (0xff1f3f78), Colour (0xff07122a), Colour (0xff9ab8f0), Colour (0xfff4ead8) }), false);
    made["cap_knurl.png"] = encode (drawKnurledCap(), false);
    made["cap_light.png"] = encode (drawCapLight(), false);
    made["toggle_vertical.png"] = encode (drawLeverStrip (false), false);
    made["toggle_horizontal.png"] = encode (drawLeverStrip (true), false);
    // The byte count leaves out the terminating null, so the file ends with the text itself.
    made["layout.json"] = MemoryBlock (layoutText.toRawUTF8(), layoutText.getNumBytesAsUTF8());
    made["ArchivoNarrow-Bold.ttf"] = ttf;

    // `made` is sorted by name and is given up here; use `resources` from now on. A mismatch has
    // already been reported, so the exit below prints nothing.
    const auto resources = inListOrder (std::move (made));
    if (! resources)
        return 1;

    bool ok = true;
    // The write stands before `&& ok`, so one failure doesn't stop the remaining files from being
    // tried.
    for (auto& r : *resources)
        ok = writeIfChanged (outDir.getChildFile (r.fileName), r.data.getData(), r.data.getSize()) && ok;

    // The application icon in every size, beside the resources (the programs carry it, not the
    // plug-in's resource table).
    const auto icons = outDir.getChildFile ("icons");
    icons.createDirectory();
    // Cut from the picture in memory, before any JPEG loss; size 16 becomes `icon-16.png`.
    for (const auto& [size, image] : drawIcons (face, pictures.face, redCap))
    {
        const auto png = encode (image, false);
        ok = writeIfChanged (icons.getChildFile ("icon-" + String (size) + ".png"), png.getData(), png.getSize()) && ok;
    }

    const auto table = resourceTable (*resources);
    ok = writeIfChanged (outDir.getChildFile ("BinaryData.cpp"), table.toRawUTF8(), table.getNumBytesAsUTF8()) && ok;
    if (! ok)
    {
        std::fprintf (stderr, "quorvane_artwork: cannot write to %s\n", argv[2]);
        return 1;
    }
    return 0;
}
