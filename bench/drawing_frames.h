// Pages of an animation for the export benchmarks: antialiased strokes on white paper, a few
// dozen curves of several colours and widths, some moving from frame to frame, as pages of a
// drawing look. Header only.
#pragma once

#include <cairo.h>

#include <random>
#include <vector>

#include "engine/base/color.h"
#include "engine/render/pixels.h"

namespace pomelu::bench {

// Frame `frame` at w × h, straight pixels bottom row first (opaque everywhere).
inline std::vector<engine::Color32> DrawingFrame(int frame, int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  const double colours[][3] = {{0.1, 0.1, 0.12},  {0.84, 0.22, 0.25}, {0.17, 0.43, 0.84},
                               {0.2, 0.61, 0.36}, {0.95, 0.53, 0.19}, {0.54, 0.33, 0.77}};
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int k = 0; k < 40; ++k) {
    const double* c = colours[k % 6];
    const double shift = (k % 3 == 0) ? frame * 18.0 : 0;
    cairo_set_source_rgba(cr, c[0], c[1], c[2], k % 5 == 4 ? 0.6 : 1);
    cairo_set_line_width(cr, 4 + 40 * u(rng) * u(rng));
    double x = u(rng) * w + shift, y = u(rng) * h;
    cairo_move_to(cr, x, y);
    for (int seg = 0; seg < 4; ++seg) {
      double x1 = x + (u(rng) - 0.5) * 500, y1 = y + (u(rng) - 0.5) * 500;
      double x2 = x1 + (u(rng) - 0.5) * 500, y2 = y1 + (u(rng) - 0.5) * 500;
      x = x2 + (u(rng) - 0.5) * 400, y = y2 + (u(rng) - 0.5) * 400;
      cairo_curve_to(cr, x1, y1, x2, y2, x, y);
    }
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::vector<engine::Color32> px(size_t(w) * h);
  engine::ArgbToStraightBottomUp(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s),
                                 w, h, px.data());
  cairo_surface_destroy(s);
  return px;
}

}  // namespace pomelu::bench
