// The interface icons, drawn on a 24-unit grid centred in the image's rectangle with y pointing
// up, so that they stay sharp at any size. Main thread only.
#include "ui/icons.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace pomelu {

namespace {

using engine::Box;
using engine::Color;

constexpr double kPi = 3.14159265358979323846;
// Icons take this share of the shorter side of their rectangle, so a 120 px button shows a
// glyph of about 64 px.
constexpr double kIconShare = 0.55;
constexpr double kGrid = 24;        // design grid
constexpr double kLineWidth = 1.9;  // in grid units
constexpr Color kOutline{0.16f, 0.17f, 0.19f, 1};

using Glyph = IconGlyph;

void Source(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}


void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}

void Undo(cairo_t* cr, const Color&) {
  // A hook arrow turning back to the left.
  cairo_move_to(cr, 19, 5);
  cairo_line_to(cr, 19, 11);
  cairo_curve_to(cr, 19, 15.5, 16, 17, 12.5, 17);
  cairo_line_to(cr, 5, 17);
  cairo_stroke(cr);
  Line(cr, 9.5, 21.5, 5, 17);
  cairo_line_to(cr, 9.5, 12.5);
  cairo_stroke(cr);
}

void Redo(cairo_t* cr, const Color& c) {
  cairo_save(cr);
  cairo_translate(cr, 24, 0);
  cairo_scale(cr, -1, 1);
  Undo(cr, c);
  cairo_restore(cr);
}

void Menu(cairo_t* cr, const Color&) {
  for (double y : {6.0, 12.0, 18.0}) Line(cr, 4, y, 20, y);
  cairo_stroke(cr);
}

void More(cairo_t* cr, const Color&) {
  for (double x : {5.0, 12.0, 19.0}) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, 12, 1.9, 0, 2 * kPi);
  }
  cairo_fill(cr);
}

void Close(cairo_t* cr, const Color&) {
  Line(cr, 6, 6, 18, 18);
  Line(cr, 6, 18, 18, 6);
  cairo_stroke(cr);
}

void Ok(cairo_t* cr, const Color&) {
  cairo_move_to(cr, 4.5, 12.5);
  cairo_line_to(cr, 9.5, 7);
  cairo_line_to(cr, 19.5, 17.5);
  cairo_stroke(cr);
}

void Quit(cairo_t* cr, const Color&) {
  // A power symbol: an open ring with a bar through the gap.
  cairo_arc(cr, 12, 11, 7.5, kPi / 2 + 0.75, kPi / 2 - 0.75 + 2 * kPi);
  cairo_stroke(cr);
  Line(cr, 12, 12, 12, 21);
  cairo_stroke(cr);
}

void ResetView(cairo_t* cr, const Color&) {
  // Four corners of a frame around a small square: fit the page to the screen.
  const double a = 4, b = 20, l = 5;
  cairo_move_to(cr, a, a + l), cairo_line_to(cr, a, a), cairo_line_to(cr, a + l, a);
  cairo_move_to(cr, b - l, a), cairo_line_to(cr, b, a), cairo_line_to(cr, b, a + l);
  cairo_move_to(cr, b, b - l), cairo_line_to(cr, b, b), cairo_line_to(cr, b - l, b);
  cairo_move_to(cr, a + l, b), cairo_line_to(cr, a, b), cairo_line_to(cr, a, b - l);
  cairo_stroke(cr);
  cairo_rectangle(cr, 9, 9, 6, 6);
  cairo_stroke(cr);
}

void Pen(cairo_t* cr, const Color&) {
  // A pencil lying from the lower left to the upper right, tip at the lower left.
  cairo_save(cr);
  cairo_translate(cr, 12, 12);
  cairo_rotate(cr, kPi / 4);
  cairo_move_to(cr, -10, 0);  // tip
  cairo_line_to(cr, -5.5, 3);
  cairo_line_to(cr, 9, 3);
  cairo_line_to(cr, 9, -3);
  cairo_line_to(cr, -5.5, -3);
  cairo_close_path(cr);
  Line(cr, -5.5, 3, -5.5, -3);
  Line(cr, 5, 3, 5, -3);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Eraser(cairo_t* cr, const Color&) {
  // A tilted block with its rubber end marked, over a base line.
  cairo_save(cr);
  cairo_translate(cr, 12, 13);
  cairo_rotate(cr, kPi / 4);
  cairo_rectangle(cr, -8.5, -4.5, 17, 9);
  Line(cr, -2.5, 4.5, -2.5, -4.5);
  cairo_stroke(cr);
  cairo_restore(cr);
  Line(cr, 9, 3.5, 20, 3.5);
  cairo_stroke(cr);
}

void Shapes(cairo_t* cr, const Color&) {
  cairo_rectangle(cr, 3.5, 3.5, 10, 10);
  cairo_stroke(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 15, 15, 5.5, 0, 2 * kPi);
  cairo_stroke(cr);
}

void StraightLine(cairo_t* cr, const Color&) {
  Line(cr, 5, 5, 19, 19);
  cairo_stroke(cr);
  for (auto [x, y] : {std::pair{5.0, 5.0}, std::pair{19.0, 19.0}}) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, 1.8, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

void Rectangle(cairo_t* cr, const Color&) {
  cairo_rectangle(cr, 3.5, 6, 17, 12);
  cairo_stroke(cr);
}

void Circle(cairo_t* cr, const Color&) {
  cairo_save(cr);
  cairo_translate(cr, 12, 12);
  cairo_scale(cr, 1, 0.78);
  cairo_arc(cr, 0, 0, 8.5, 0, 2 * kPi);
  cairo_restore(cr);
  cairo_stroke(cr);
}

void PenColor(cairo_t* cr, const Color& c) {
  // The swatch is the image's colour; the dark ring keeps a white or pale pen visible.
  cairo_arc(cr, 12, 12, 8.5, 0, 2 * kPi);
  Source(cr, {c.r, c.g, c.b, 1});
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.4);
  Source(cr, {kOutline.r, kOutline.g, kOutline.b, c.a});
  cairo_stroke(cr);
}

void EraseSize(cairo_t* cr, const Color&) {
  cairo_arc(cr, 12, 12, 8.5, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_arc(cr, 12, 12, 3.2, 0, 2 * kPi);
  cairo_fill(cr);
}

void Loading(cairo_t* cr, const Color& c) {
  // Eight dots; the brightest is at the top and the others fade counter-clockwise behind it, so
  // that turning the picture clockwise reads as motion.
  for (int i = 0; i < 8; ++i) {
    double a = kPi / 2 + i * kPi / 4;
    cairo_arc(cr, 12 + 8.5 * std::cos(a), 12 + 8.5 * std::sin(a), 2.1, 0, 2 * kPi);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * (1.0 - i * 0.11));
    cairo_fill(cr);
  }
}

void Previous(cairo_t* cr, const Color&) {
  // A chevron pointing left.
  cairo_move_to(cr, 15, 5);
  cairo_line_to(cr, 8, 12);
  cairo_line_to(cr, 15, 19);
  cairo_stroke(cr);
}

void Next(cairo_t* cr, const Color&) {
  cairo_move_to(cr, 9, 5);
  cairo_line_to(cr, 16, 12);
  cairo_line_to(cr, 9, 19);
  cairo_stroke(cr);
}

// A sheet of paper with a folded corner, the base of the page icons.
void Sheet(cairo_t* cr) {
  cairo_move_to(cr, 5, 3);
  cairo_line_to(cr, 5, 21);
  cairo_line_to(cr, 14, 21);
  cairo_line_to(cr, 19, 16);
  cairo_line_to(cr, 19, 3);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_move_to(cr, 14, 21);
  cairo_line_to(cr, 14, 16);
  cairo_line_to(cr, 19, 16);
  cairo_stroke(cr);
}

void PageAdd(cairo_t* cr, const Color&) {
  Sheet(cr);
  Line(cr, 12, 7, 12, 14);
  Line(cr, 8.5, 10.5, 15.5, 10.5);
  cairo_stroke(cr);
}

void PageDelete(cairo_t* cr, const Color&) {
  Sheet(cr);
  Line(cr, 8.5, 10.5, 15.5, 10.5);
  cairo_stroke(cr);
}

void PageDuplicate(cairo_t* cr, const Color&) {
  // A sheet with a second one behind it.
  cairo_save(cr);
  cairo_translate(cr, 1.5, -1.5);
  Sheet(cr);
  cairo_restore(cr);
  cairo_move_to(cr, 3.5, 7);
  cairo_line_to(cr, 3.5, 22.5);
  cairo_line_to(cr, 11, 22.5);
  cairo_stroke(cr);
}

// A small sheet with an arrow beside it pointing along the pages (dir -1 back, +1 forward).
void PageMove(cairo_t* cr, int dir) {
  const double sheet0 = dir < 0 ? 11 : 3, sheet1 = sheet0 + 10;
  cairo_rectangle(cr, sheet0, 5, sheet1 - sheet0, 14);
  cairo_stroke(cr);
  const double tail = dir < 0 ? 9 : 15, tip = dir < 0 ? 2 : 22;
  Line(cr, tail, 12, tip, 12);
  cairo_stroke(cr);
  cairo_move_to(cr, tip - dir * 3.5, 8.5);
  cairo_line_to(cr, tip, 12);
  cairo_line_to(cr, tip - dir * 3.5, 15.5);
  cairo_stroke(cr);
}

void PageMoveBack(cairo_t* cr, const Color&) { PageMove(cr, -1); }
void PageMoveForward(cairo_t* cr, const Color&) { PageMove(cr, 1); }

void Save(cairo_t* cr, const Color&) {
  // A diskette: the body with its cut corner, the shutter at the top, the label below.
  cairo_move_to(cr, 4, 4);
  cairo_line_to(cr, 20, 4);
  cairo_line_to(cr, 20, 16.5);
  cairo_line_to(cr, 16.5, 20);
  cairo_line_to(cr, 4, 20);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_move_to(cr, 8, 20);
  cairo_line_to(cr, 8, 15);
  cairo_line_to(cr, 15, 15);
  cairo_line_to(cr, 15, 20);
  cairo_stroke(cr);
  cairo_move_to(cr, 7.5, 4);
  cairo_line_to(cr, 7.5, 10);
  cairo_line_to(cr, 16.5, 10);
  cairo_line_to(cr, 16.5, 4);
  cairo_stroke(cr);
}

// A layer: a sheet seen at a slant, its top corner at (12, top).
void LayerSheet(cairo_t* cr, double top) {
  cairo_move_to(cr, 12, top);
  cairo_line_to(cr, 20, top - 4.5);
  cairo_line_to(cr, 12, top - 9);
  cairo_line_to(cr, 4, top - 4.5);
  cairo_close_path(cr);
  cairo_stroke(cr);
}

void CopyLayer(cairo_t* cr, const Color&) {
  // A layer and a plus under it: one more of it.
  LayerSheet(cr, 21);
  Line(cr, 12, 2.5, 12, 9.5);
  Line(cr, 8.5, 6, 15.5, 6);
  cairo_stroke(cr);
}

void PasteLayer(cairo_t* cr, const Color&) {
  // An arrow down onto a layer.
  LayerSheet(cr, 13);
  Line(cr, 12, 22, 12, 15);
  cairo_stroke(cr);
  cairo_move_to(cr, 8.5, 18.5);
  cairo_line_to(cr, 12, 15);
  cairo_line_to(cr, 15.5, 18.5);
  cairo_stroke(cr);
}

void Open(cairo_t* cr, const Color&) {
  // A folder.
  cairo_move_to(cr, 3, 5);
  cairo_line_to(cr, 3, 19);
  cairo_line_to(cr, 9, 19);
  cairo_line_to(cr, 11, 16.5);
  cairo_line_to(cr, 21, 16.5);
  cairo_line_to(cr, 21, 5);
  cairo_close_path(cr);
  cairo_stroke(cr);
  Line(cr, 3, 13, 21, 13);
  cairo_stroke(cr);
}

}  // namespace

engine::VectorPicture IconOnGrid(IconGlyph glyph) {
  return [glyph](cairo_t* cr, const Box& rect, const Color& color) {
    if (rect.empty() || color.a <= 0) return;
    double side = std::min(rect.x1 - rect.x0, rect.y1 - rect.y0) * kIconShare;
    double s = side / kGrid;
    cairo_save(cr);
    // A glyph that begins with an arc would otherwise join it to where the last one ended.
    cairo_new_path(cr);
    cairo_translate(cr, (rect.x0 + rect.x1 - side) / 2, (rect.y0 + rect.y1 - side) / 2);
    cairo_scale(cr, s, s);
    cairo_set_line_width(cr, kLineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Source(cr, color);
    glyph(cr, color);
    cairo_restore(cr);
  };
}

void RegisterIcons(engine::Resources& r) {
  struct Entry {
    const char* path;
    Glyph glyph;
  };
  static constexpr Entry kIcons[] = {
      {"Img/UI/paint", Pen},
      {"Img/UI/erase", Eraser},
      {"Img/UI/undo", Undo},
      {"Img/UI/redo", Redo},
      {"Img/UI/menu", Menu},
      {"Img/UI/more", More},
      {"Img/UI/close", Close},
      {"Img/UI/ok", Ok},
      {"Img/UI/quit", Quit},
      {"Img/UI/reset_view", ResetView},
      {"Img/UI/shapes", Shapes},
      {"Img/UI/straight_line", StraightLine},
      {"Img/UI/rectangle", Rectangle},
      {"Img/UI/circle", Circle},
      {"Img/UI/pen_color", PenColor},
      {"Img/UI/erase_size", EraseSize},
      {"Img/UI/loading", Loading},
      {"Img/UI/previous", Previous},
      {"Img/UI/next", Next},
      {"Img/UI/page_add", PageAdd},
      {"Img/UI/page_delete", PageDelete},
      {"Img/UI/page_duplicate", PageDuplicate},
      {"Img/UI/page_move_back", PageMoveBack},
      {"Img/UI/page_move_forward", PageMoveForward},
      {"Img/UI/save", Save},
      {"Img/UI/open", Open},
      {"Img/UI/copy_layer", CopyLayer},
      {"Img/UI/paste_layer", PasteLayer},
  };
  for (const Entry& e : kIcons) r.RegisterPicture(e.path, IconOnGrid(e.glyph));
}

}  // namespace pomelu
