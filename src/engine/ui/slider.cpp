// Drawing and pointer handling of the slider. Main thread only.
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Replaces the context's matrix instead of multiplying into it; cairo keeps the clip in device
// space, so a clip set before this call still holds.
void SetMatrix(cairo_t* cr, const Affine2& m) {
  cairo_matrix_t cm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  cairo_set_matrix(cr, &cm);
}
void SetSource(cairo_t* cr, const Color& c, float alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}
}  // namespace

// A 200 by 20 box gives min(8, 50) = 8; a 20 by 20 box gives min(8, 5) = 5. The floor of 1 keeps a
// tiny box from getting a zero radius.
double Slider::HandleRadius(const Box& r) {
  // The handle fills most of the height but never more than a quarter of the width.
  return std::max(1.0, std::min((r.y1 - r.y0) * 0.4, (r.x1 - r.x0) * 0.25));
}

void Slider::set_value(float v, bool notify) {
  // NaN would pass through the clamp and differ from every stored value, so it is turned away
  // first.
  if (!std::isfinite(v)) return;
  v = std::clamp(v, 0.0f, 1.0f);
  if (v == value_) return;
  value_ = v;
  SetDirty();
  if (!notify) return;
  auto handlers = onValueChanged;  // a handler may change the list
  for (auto& h : handlers) h(value_);
}

// Maps the stretch between the handle's two end positions to 0..1. With a 200 by 20 rectangle the
// stretch is 184 units long, so a point 100 units from the left edge gives (100 - 8) / 184 = 0.5.
// Without a rectangle, or with no stretch left, the present value comes back and a press changes
// nothing.
float Slider::ValueAt(Vec2 screen) const {
  RectTransform* rt = rectTransform();
  if (!rt) return value_;
  Box r = rt->rect();
  Vec2 l = rt->ScreenToLocalPoint(screen);
  double rad = HandleRadius(r);
  double x0 = r.x0 + rad, x1 = r.x1 - rad;
  if (x1 <= x0) return value_;
  return float(std::clamp((l.x - x0) / (x1 - x0), 0.0, 1.0));
}

void Slider::Draw(cairo_t* cr, const Affine2& toDevice, const Box& r) {
  const float alpha = color_.a;  // the graphic's colour alpha fades the whole slider
  if (alpha <= 0 || r.empty()) return;
  cairo_save(cr);
  SetMatrix(cr, toDevice);
  double rad = HandleRadius(r);
  double cy = (r.y0 + r.y1) / 2, x0 = r.x0 + rad, x1 = r.x1 - rad;
  double hx = x0 + (x1 - x0) * value_;
  double track = std::max(1.0, rad * 0.35);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, track);
  cairo_move_to(cr, x0, cy);
  cairo_line_to(cr, x1, cy);
  SetSource(cr, trackColor, alpha);
  cairo_stroke(cr);
  // At value 0 this is skipped, as a line of no length with round caps would still paint a dot.
  if (hx > x0) {
    cairo_move_to(cr, x0, cy);
    cairo_line_to(cr, hx, cy);
    SetSource(cr, fillColor, alpha);
    cairo_stroke(cr);
  }
  cairo_arc(cr, hx, cy, rad * 0.9, 0, 2 * kPi);
  SetSource(cr, handleColor, alpha);
  // Keeps the circle as the current path, which the outline stroke below uses again.
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, std::max(1.0, rad * 0.12));
  SetSource(cr, handleOutlineColor, alpha);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Slider::OnPointerDown(PointerEventData& e) {
  set_value(ValueAt(e.position));
}
void Slider::OnDrag(PointerEventData& e) {
  set_value(ValueAt(e.position));
}

}  // namespace engine
