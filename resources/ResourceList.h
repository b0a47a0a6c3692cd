#pragma once

// The embedded resources in the order of the table, one a line: symbol and file name. The artwork
// generator makes each of them, BinaryData.h declares them, and the build reads the file names
// from this file as the generator's outputs (so keep one entry a line, in this form).
#define QUORVANE_RESOURCES(X)                          \
    X (panel_bg_jpg, "panel_bg.jpg")                   \
    X (panel_lit_png, "panel_lit.png")                 \
    X (panel_alt_png, "panel_alt.png")                 \
    X (panel_lit_alt_png, "panel_lit_alt.png")         \
    X (cap_red_png, "cap_red.png")                     \
    X (cap_dark_png, "cap_dark.png")                   \
    X (cap_blue_png, "cap_blue.png")                   \
    X (cap_knurl_png, "cap_knurl.png")                 \
    X (cap_light_png, "cap_light.png")                 \
    X (toggle_vertical_png, "toggle_vertical.png")     \
    X (toggle_horizontal_png, "toggle_horizontal.png") \
    X (layout_json, "layout.json")                     \
    X (ArchivoNarrowBold_ttf, "ArchivoNarrow-Bold.ttf")
