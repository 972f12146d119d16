// Pages of an animation for the export and fill benchmarks, as pages of a drawing look:
//   DrawingFrame  a few dozen antialiased curves of several colours and widths on white paper,
//                 some moving from frame to frame;
//   WavyPage      what a user draws by hand: many long wavy strokes whose width swells and thins
//                 along the line (pressure), of a dozen pen colours, a few translucent, a third of
//                 them moving on from page to page; on paper (opaque) or, as a layer stores it,
//                 on transparent paper.
// Header only.
#pragma once

#include <cairo.h>

#include <cmath>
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

// Page `frame` of `strokes` wavy strokes at w × h, straight pixels bottom row first.
inline std::vector<engine::Color32> WavyPage(int frame, int w, int h, int strokes = 600,
                                             bool onPaper = true) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  if (onPaper) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  // The swatches and a few picked colours.
  const double colours[][3] = {{0.10, 0.10, 0.12}, {0.84, 0.22, 0.25}, {0.17, 0.43, 0.84},
                               {0.20, 0.61, 0.36}, {0.95, 0.53, 0.19}, {0.54, 0.33, 0.77},
                               {0.98, 0.85, 0.20}, {0.40, 0.26, 0.13}, {0.96, 0.60, 0.70},
                               {0.30, 0.75, 0.80}, {0.55, 0.55, 0.55}, {0.05, 0.30, 0.20}};
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double kPi = 3.14159265358979;
  for (int k = 0; k < strokes; ++k) {
    const double* c = colours[size_t(rng() % 12)];
    const bool translucent = k % 10 == 9;
    // Thin, middle and fat pens; the width swells and thins along the line.
    const double r = u(rng);
    const double base = r < 0.4 ? 3 + 6 * u(rng) : r < 0.85 ? 10 + 20 * u(rng) : 35 + 35 * u(rng);
    const double length = 250 + 900 * u(rng);
    const double shift = (k % 3 == 0) ? frame * 14.0 : 0;
    double x = u(rng) * w + shift, y = u(rng) * h;
    double heading = u(rng) * 2 * kPi;
    const double wave = 0.02 + 0.05 * u(rng), phase = u(rng) * 2 * kPi;
    const int steps = int(length / 6);
    cairo_set_source_rgba(cr, c[0], c[1], c[2], translucent ? 0.55 : 1);
    if (translucent) {
      // One path, so the translucent ink does not darken where its pieces overlap.
      cairo_set_line_width(cr, base);
      cairo_move_to(cr, x, y);
    }
    for (int i = 0; i < steps; ++i) {
      heading += wave * std::sin(i * 0.08 + phase) + (u(rng) - 0.5) * 0.05;
      const double nx = x + 6 * std::cos(heading), ny = y + 6 * std::sin(heading);
      if (translucent) {
        cairo_line_to(cr, nx, ny);
      } else {
        cairo_set_line_width(cr, base * (0.55 + 0.45 * std::sin(i * kPi / steps)));
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, nx, ny);
        cairo_stroke(cr);
      }
      x = nx, y = ny;
    }
    if (translucent) cairo_stroke(cr);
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
