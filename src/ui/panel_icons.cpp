// The panel icons; see panel_icons.h. Main thread only.
#include "ui/panel_icons.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "ui/icons.h"

namespace pomelu {

namespace {

using engine::Box;
using engine::Color;

// Draws five panel icons as cairo paths on a 24-unit grid whose y runs upward. RegisterPanelIcons
// wraps each drawing with IconOnGrid and files it under a resource path. Apart from the colour
// wheel, the drawings set neither colour nor line width and use what the context already holds.
constexpr double kPi = 3.14159265358979323846;

void Sheet(cairo_t* cr, double y) {
  cairo_move_to(cr, 12, y + 5);
  cairo_line_to(cr, 21, y);
  cairo_line_to(cr, 12, y - 5);
  cairo_line_to(cr, 3, y);
  cairo_close_path(cr);
}

void Layers(cairo_t* cr, const Color&) {
  Sheet(cr, 9);
  cairo_stroke(cr);
  Sheet(cr, 15);
  cairo_stroke(cr);
}

void EyeOutline(cairo_t* cr) {
  cairo_move_to(cr, 2.5, 12);
  cairo_curve_to(cr, 6, 18.5, 18, 18.5, 21.5, 12);
  cairo_curve_to(cr, 18, 5.5, 6, 5.5, 2.5, 12);
  cairo_close_path(cr);
  // Stroking also clears the path; otherwise cairo_arc would join the lids to the iris with a
  // line.
  cairo_stroke(cr);
  cairo_arc(cr, 12, 12, 2.8, 0, 2 * kPi);
  cairo_stroke(cr);
}

void Eye(cairo_t* cr, const Color&) {
  EyeOutline(cr);
}

void EyeOff(cairo_t* cr, const Color&) {
  EyeOutline(cr);
  cairo_move_to(cr, 4, 4);
  cairo_line_to(cr, 20, 20);
  cairo_stroke(cr);
}

void Help(cairo_t* cr, const Color&) {
  cairo_arc(cr, 12, 12, 9.5, 0, 2 * kPi);
  cairo_stroke(cr);
  // Runs from (9, 14.5) over the top to about (14.1, 12.4), where the curve takes over down to
  // (12, 9.5).
  cairo_arc_negative(cr, 12, 14.5, 3, kPi, -0.25 * kPi);
  cairo_curve_to(cr, 13.5, 11, 12, 11, 12, 9.5);
  cairo_stroke(cr);
  cairo_arc(cr, 12, 6.3, 0.9, 0, 2 * kPi);
  cairo_fill(cr);
}

void ColorWheel(cairo_t* cr, const Color& c) {
  // Six hue segments; the image's colour only fades them.
  static constexpr double kHues[6][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    cairo_move_to(cr, 12, 12);
    // The arc adds the first radius from the centre and closing adds the second; i = 1 spans 60 to
    // 120 degrees, in yellow.
    cairo_arc(cr, 12, 12, 10, i * kPi / 3, (i + 1) * kPi / 3);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, kHues[i][0], kHues[i][1], kHues[i][2], c.a);
    cairo_fill(cr);
  }
  // Covers the inner 4 of the wedges' 10 units, which leaves the ring.
  cairo_arc(cr, 12, 12, 4, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 1, 1, 1, c.a);
  cairo_fill(cr);
}

}  // namespace

void RegisterPanelIcons(engine::Resources& r) {
  r.RegisterPicture("Img/UI/layers", IconOnGrid(Layers));
  r.RegisterPicture("Img/UI/eye", IconOnGrid(Eye));
  r.RegisterPicture("Img/UI/eye_off", IconOnGrid(EyeOff));
  r.RegisterPicture("Img/UI/help", IconOnGrid(Help));
  r.RegisterPicture("Img/UI/color_wheel", IconOnGrid(ColorWheel));
}

}  // namespace pomelu
