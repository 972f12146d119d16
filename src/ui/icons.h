// The editor's own interface pictures: simple outlined vector icons drawn with cairo in the
// colour of the image that shows them (dark line on a light bar), registered as resources
// "Img/UI/<name>" so that widgets can switch pictures by path. Main thread only.
#pragma once

#include <cairo.h>

#include "engine/base/color.h"
#include "engine/render/resources.h"

namespace pomelu {

// Registers every icon below (idempotent):
//   "Img/UI/paint"      pen — the mode button shows it while it leads back to the pen
//   "Img/UI/erase"      eraser
//   "Img/UI/undo", "Img/UI/redo", "Img/UI/menu", "Img/UI/more", "Img/UI/close",
//   "Img/UI/ok", "Img/UI/quit", "Img/UI/reset_view",
//   "Img/UI/shapes", "Img/UI/straight_line", "Img/UI/rectangle", "Img/UI/circle",
//   "Img/UI/pen_color"  a swatch filled with the image's colour (the pen colour) and outlined
//   "Img/UI/erase_size" a ring with a dot: the eraser's size
//   "Img/UI/loading"    eight dots fading round a circle (a spinner turned in 45° steps)
//   "Img/UI/save"       a diskette
//   "Img/UI/copy_layer", "Img/UI/paste_layer"  a layer sheet with a plus, an arrow onto one
void RegisterIcons(engine::Resources& resources);

// A glyph on the icons' 24 × 24 design grid (origin bottom left, y up), drawn with the line
// width, caps and source colour already set; `color` is the image's colour.
using IconGlyph = void (*)(cairo_t*, const engine::Color&);
// The picture of `glyph` as every interface icon is drawn: centred in its rectangle at 0.55 of
// the shorter side (a 120 px button shows about 64 px), round lines in the image's colour.
engine::VectorPicture IconOnGrid(IconGlyph glyph);

}  // namespace pomelu
