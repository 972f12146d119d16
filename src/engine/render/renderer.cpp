// Renderer bookkeeping and the cairo drawing of polylines and sprites. Main thread only.
#include "engine/render/renderer.h"

#include <cmath>

namespace engine {

Renderer::~Renderer() = default;

void Renderer::OnAttached() {
  scene().renderers().push_back(this);
  scene().renderOrderDirty = true;
  MarkChanged();
}

void Renderer::OnDetaching() {
  if (drawn.visible)
    scene().lostAreas().push_back({drawn.box, drawn.z, drawn.group, drawn.groupBox});
  drawn.visible = false;
  EraseValue<Renderer*>(scene().renderers(), this);
  if (shown) EraseValue<Renderer*>(scene().shownSprites(), this);
  if (pending) EraseValue<Renderer*>(scene().changedRenderers(), this);
  scene().renderOrderDirty = true;
}

void Renderer::set_sortingOrder(int o) {
  if (o == sorting_order_) return;
  sorting_order_ = o;
  scene().renderOrderDirty = true;
  MarkChanged();
}

void Renderer::set_sortingLayer(int l) {
  if (l == sorting_layer_) return;
  sorting_layer_ = l;
  scene().renderOrderDirty = true;
  MarkChanged();
}

void Renderer::MarkChanged() {
  lookChange = true;
  MarkMoved();
}

void Renderer::MarkMoved() {
  fullChange = true;
  localDamage.clear();
  if (!pending) {
    pending = true;
    scene().changedRenderers().push_back(this);
  }
}

void Renderer::MarkChangedLocal(const Box& area) {
  lookChange = true;
  if (fullChange && pending) return;
  localDamage.push_back(area);
  MarkPending();
}

void Renderer::MarkPending() {
  lookChange = true;
  if (!pending) {
    pending = true;
    scene().changedRenderers().push_back(this);
  }
}

// ----- PolylineRenderer ----------------------------------------------------------------------

void PolylineRenderer::set_positionCount(int n) {
  n = std::max(0, n);
  if (n == int(positions_.size())) return;
  if (!widths_.empty()) widths_.resize(n, widths_.back());
  if (n < int(positions_.size())) {
    positions_.resize(n);
    MarkChanged();
    return;
  }
  // New positions start at the origin, as a game engine's line does.
  int old = int(positions_.size());
  positions_.resize(n, Vec3{});
  grow_from_ = std::min(grow_from_, old);
  MarkPending();
}

void PolylineRenderer::CollectLocalDamage(std::vector<Box>& out) {
  int n = int(positions_.size());
  if (grow_from_ < n) {
    Box b;
    for (int k = std::max(0, grow_from_ - 1); k < n; ++k) b.Add(positions_[k].x, positions_[k].y);
    if (loop_ && n > 2) b.Add(positions_[0].x, positions_[0].y);
    b.Grow(ReachWidth() * 0.5 + 1e-6);
    out.push_back(b);
  }
  grow_from_ = 1 << 30;
}

Box PolylineRenderer::SegmentArea(int i) const {
  Box b;
  int n = int(positions_.size());
  if (n == 0) return b;
  // Points not drawn yet are left out: they are accounted for when the frame is drawn.
  int last = std::min({n - 1, i + 1, grow_from_ - 1});
  for (int k = std::max(0, i - 1); k <= last; ++k) b.Add(positions_[k].x, positions_[k].y);
  if (loop_ && n > 2 && (i == 0 || i == n - 1)) {
    b.Add(positions_[0].x, positions_[0].y);
    b.Add(positions_[n - 1].x, positions_[n - 1].y);
  }
  b.Grow(ReachWidth() * 0.5 + 1e-6);
  return b;
}

void PolylineRenderer::SetPosition(int i, Vec3 p) {
  if (i < 0 || i >= int(positions_.size())) return;
  if (positions_[i] == p) return;
  if (i >= grow_from_) {  // not drawn yet: its area is taken when the frame is drawn
    positions_[i] = p;
    return;
  }
  Box before = SegmentArea(i);
  positions_[i] = p;
  before.Add(SegmentArea(i));
  MarkChangedLocal(before);
}

void PolylineRenderer::SetPositions(const std::vector<Vec3>& p) {
  positions_ = p;
  if (!widths_.empty()) widths_.resize(p.size(), widths_.back());
  grow_from_ = 1 << 30;
  MarkChanged();
}

void PolylineRenderer::set_startWidth(float w) {
  if (w != start_width_) start_width_ = w, MarkChanged();
}
void PolylineRenderer::set_endWidth(float w) {
  if (w != end_width_) end_width_ = w, MarkChanged();
}
void PolylineRenderer::SetWidth(int i, float w) {
  if (i < 0 || i >= int(positions_.size())) return;
  bool redraw = false;
  if (widths_.empty()) {
    if (w == start_width_) return;  // as it is drawn already
    widths_.assign(positions_.size(), start_width_);
    widest_point_ = start_width_;
    redraw = true;
  }
  if (widths_[size_t(i)] == w && !redraw) return;
  widths_[size_t(i)] = w;
  widest_point_ = std::max(widest_point_, w);
  // Widths that differ are drawn as an outline, equal ones as a stroke: when that changes, what
  // was drawn of the line is drawn again the other way, so the live line and a later full draw
  // agree to the pixel.
  const bool vary =
      std::any_of(widths_.begin(), widths_.end(), [&](float x) { return x != widths_.front(); });
  if (vary != widths_vary_) widths_vary_ = vary, redraw = true;
  if (redraw) {
    MarkChanged();
  } else if (i < grow_from_) {
    // A point not drawn yet is accounted for when the frame is drawn; the reach only grows, so
    // the area taken now covers the old edge as well as the new one.
    MarkChangedLocal(SegmentArea(i));
  }
}

void PolylineRenderer::set_startColor(Color c) {
  if (!(c == start_color_)) start_color_ = c, MarkChanged();
}
void PolylineRenderer::set_endColor(Color c) {
  if (!(c == end_color_)) end_color_ = c, MarkChanged();
}
void PolylineRenderer::set_loop(bool l) {
  if (l != loop_) loop_ = l, MarkChanged();
}

Box PolylineRenderer::LocalBounds() const {
  Box b;
  for (auto& p : positions_) b.Add(p.x, p.y);
  b.Grow(ReachWidth() * 0.5 + 1e-6);
  return b;
}

int PolylineRenderer::DrawWork(const Affine2& m, const Box& deviceArea) const {
  const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
  const double pixels = ReachWidth() * scale;
  // Measured on long wavy strokes: a point of a thin line is a unit, 256 pixels of width add one
  // to it, and 48 pixels of length inside the picture are one more.
  constexpr double kWidthPerUnit = 256, kLengthPerUnit = 48;
  const size_t n = positions_.size();
  double work = 1 + double(n) * (1 + pixels / kWidthPerUnit);
  if (n >= 2) {
    Box area = deviceArea;
    area.Grow(pixels * 0.5);
    double inside = 0;
    auto device = [&](const Vec3& p) {
      return std::pair{m.xx * p.x + m.xy * p.y + m.x0, m.yx * p.x + m.yy * p.y + m.y0};
    };
    auto [ax, ay] = device(positions_[0]);
    const size_t segments = loop_ ? n : n - 1;
    for (size_t i = 1; i <= segments; ++i) {
      const auto [bx, by] = device(positions_[i % n]);
      if (std::max(ax, bx) >= area.x0 && std::min(ax, bx) <= area.x1 &&
          std::max(ay, by) >= area.y0 && std::min(ay, by) <= area.y1)
        inside += std::hypot(bx - ax, by - ay);
      ax = bx;
      ay = by;
    }
    work += inside / kLengthPerUnit;
  }
  return int(std::min(work, 1e9));
}

void PolylineRenderer::Draw(cairo_t* cr, const Affine2& m) {
  int n = int(positions_.size());
  // A line squeezed flat covers nothing; the context would take the flat transform as an error
  // that stops all later drawing in it.
  if (n < 2 || !m.Invertible()) return;
  cairo_save(cr);
  cairo_matrix_t cm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  cairo_set_matrix(cr, &cm);
  cairo_set_line_cap(cr, roundCaps ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // "Dest out" with an opaque source keeps (1 - coverage) of what lies beneath, whatever colour
  // is set below.
  if (erases) cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  // Widths per point that are all the same draw as the plain stroke of that width.
  const bool sameWidths = !widths_vary_;
  const float width = widths_.empty() ? start_width_ : widths_.front();
  bool uniform =
      start_color_ == end_color_ && (widths_.empty() ? start_width_ == end_width_ : sameWidths);
  if (!sameWidths) {
    FillVaryingWidth(cr);
  } else if (uniform) {
    cairo_new_path(cr);
    cairo_move_to(cr, positions_[0].x, positions_[0].y);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, positions_[i].x, positions_[i].y);
    if (loop_) cairo_close_path(cr);
    cairo_set_line_width(cr, width);
    const Color& c = start_color_;
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_stroke(cr);
  } else {
    // Width and colour vary along the line: one segment at a time, interpolated at its middle.
    int segs = loop_ ? n : n - 1;
    for (int i = 0; i < segs; ++i) {
      float t = segs > 1 ? (i + 0.5f) / segs : 0.5f;
      const Vec3& a = positions_[i];
      const Vec3& b = positions_[(i + 1) % n];
      auto lerp = [t](float x, float y) { return x + (y - x) * t; };
      cairo_new_path(cr);
      cairo_move_to(cr, a.x, a.y);
      cairo_line_to(cr, b.x, b.y);
      cairo_set_line_width(cr, widths_.empty() ? lerp(start_width_, end_width_) : width);
      cairo_set_source_rgba(cr, lerp(start_color_.r, end_color_.r),
                            lerp(start_color_.g, end_color_.g), lerp(start_color_.b, end_color_.b),
                            lerp(start_color_.a, end_color_.a));
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

namespace {

constexpr double kPi = 3.141592653589793, kTwoPi = 2 * kPi;

// The outer common tangents of two discs (centres a and b, radii ra and rb): they touch both
// discs in the directions `left` and `right` from their centres (unit vectors, u·sin ± n·cos for
// the direction u from a to b and its left normal n). None when one disc holds the other.
struct Tangents {
  bool valid = false;
  double ux = 0, uy = 0;  // along the segment
  double lx = 0, ly = 0, rx = 0, ry = 0;
};

Tangents TangentsOf(const Vec3& a, double ra, const Vec3& b, double rb) {
  Tangents t;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double d = std::hypot(dx, dy);
  if (d <= std::fabs(ra - rb) || d <= 0) return t;
  t.valid = true;
  t.ux = dx / d, t.uy = dy / d;
  const double nx = -t.uy, ny = t.ux;
  const double sn = (ra - rb) / d, cs = std::sqrt(std::max(0.0, 1 - sn * sn));
  t.lx = t.ux * sn + nx * cs, t.ly = t.uy * sn + ny * cs;
  t.rx = t.ux * sn - nx * cs, t.ry = t.uy * sn - ny * cs;
  return t;
}

// The quadrilateral between the two tangents, turning the same way as cairo_arc, so that with
// the discs and joins the nonzero rule fills the union once.
void AddHull(cairo_t* cr, const Tangents& t, const Vec3& a, double ra, const Vec3& b, double rb) {
  cairo_move_to(cr, a.x + ra * t.rx, a.y + ra * t.ry);
  cairo_line_to(cr, b.x + rb * t.rx, b.y + rb * t.ry);
  cairo_line_to(cr, b.x + rb * t.lx, b.y + rb * t.ly);
  cairo_line_to(cr, a.x + ra * t.lx, a.y + ra * t.ly);
  cairo_close_path(cr);
}

void AddDisc(cairo_t* cr, const Vec3& c, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.x, c.y, r, 0, kTwoPi);
  cairo_close_path(cr);
}

// What the two hulls meeting at point c (radius r) leave uncovered of its disc: the two places
// between their tangent points, on the outside of a turn and where the width changes. That place
// is convex, and its corners lie on the circle between the incoming and the outgoing tangent
// point of either side (or on a chord between them), so the polygon through the tangent points
// and the arcs between them, in the order of their angles, covers it: a few corners where the
// whole disc would take dozens. `step` is the longest arc one edge may span.
void AddJoin(cairo_t* cr, const Vec3& c, double r, const Tangents& in, const Tangents& out,
             double step) {
  double angles[64];
  int count = 0;
  auto arc = [&](double x0, double y0, double x1, double y1) {
    const double from = std::atan2(y0, x0);
    double sweep = std::atan2(y1, x1) - from;
    if (sweep > kPi) sweep -= kTwoPi;
    if (sweep < -kPi) sweep += kTwoPi;
    const int parts = std::clamp(int(std::ceil(std::fabs(sweep) / step)), 1, 30);
    for (int k = 0; k <= parts; ++k) angles[count++] = from + sweep * k / parts;
  };
  arc(in.lx, in.ly, out.lx, out.ly);
  arc(in.rx, in.ry, out.rx, out.ry);
  for (int k = 0; k < count; ++k) angles[k] = std::remainder(angles[k], kTwoPi);
  std::sort(angles, angles + count);
  cairo_new_sub_path(cr);
  for (int k = 0; k < count; ++k)
    cairo_line_to(cr, c.x + r * std::cos(angles[k]), c.y + r * std::sin(angles[k]));
  cairo_close_path(cr);
}

}  // namespace

void PolylineRenderer::FillVaryingWidth(cairo_t* cr) const {
  const int n = int(positions_.size());
  const int segs = loop_ ? n : n - 1;
  // Only what reaches the area being drawn is built: a frame of a long stroke redraws a small
  // area around its newest points.
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  Box clip;
  clip.Add(cx0, cy0);
  clip.Add(cx1, cy1);
  auto reaches = [&](const Vec3& a, const Vec3& b, double r) {
    Box box;
    box.Add(a.x, a.y);
    box.Add(b.x, b.y);
    box.Grow(r + 1e-6);
    return box.Intersects(clip);
  };
  // Arcs of joins are cut into edges that stay within cairo's tolerance of the circle on the
  // device (0.1 pixels).
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double toDevice = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  auto stepFor = [&](double r) {
    const double rd = r * toDevice;
    return rd <= 0.1 ? kPi : 2 * std::acos(1 - 0.1 / rd);
  };
  const bool oneColor = start_color_ == end_color_;
  auto fill = [&](float t) {
    auto lerp = [t](float x, float y) { return x + (y - x) * t; };
    cairo_set_source_rgba(cr, lerp(start_color_.r, end_color_.r),
                          lerp(start_color_.g, end_color_.g), lerp(start_color_.b, end_color_.b),
                          lerp(start_color_.a, end_color_.a));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  };
  auto radius = [&](int i) { return widths_[size_t(i)] * 0.5; };
  auto tangents = [&](int i) {
    const int j = (i + 1) % n;
    return TangentsOf(positions_[size_t(i)], radius(i), positions_[size_t(j)], radius(j));
  };
  Tangents before = loop_ ? tangents(segs - 1) : Tangents{};
  cairo_new_path(cr);
  for (int i = 0; i < segs; ++i) {
    const int j = (i + 1) % n;
    const Vec3 &a = positions_[size_t(i)], &b = positions_[size_t(j)];
    const double ra = radius(i), rb = radius(j);
    const Tangents t = tangents(i);
    const Tangents in = before;
    before = t;
    if (!reaches(a, b, std::max(ra, rb))) continue;
    if (t.valid) AddHull(cr, t, a, ra, b, rb);
    // Each segment brings the join at its first point (round), or the round cap there.
    if (i > 0 || loop_) {
      // A turn of up to 60° between two hulls is joined by what they leave of the disc; a
      // sharper one, or a disc inside its neighbour, takes the whole disc.
      if (in.valid && t.valid && in.ux * t.ux + in.uy * t.uy >= 0.5)
        AddJoin(cr, a, ra, in, t, stepFor(ra));
      else
        AddDisc(cr, a, ra);
    } else if (roundCaps) {
      AddDisc(cr, a, ra);
    }
    if (!loop_ && j == n - 1 && roundCaps) AddDisc(cr, b, rb);
    if (!oneColor) fill(segs > 1 ? (i + 0.5f) / segs : 0.5f);
  }
  if (oneColor) fill(0);
}

// ----- SpriteRenderer ------------------------------------------------------------------------

void SpriteRenderer::set_sprite(Sprite s) {
  sprite_ = std::move(s);
  MarkChanged();
}

void SpriteRenderer::set_color(Color c) {
  if (!(c == color_)) color_ = c, MarkChanged();
}

Box SpriteRenderer::LocalBounds() const {
  Box b;
  if (!sprite_.texture || sprite_.pixelsPerUnit <= 0) return b;
  float w = sprite_.rect.w / sprite_.pixelsPerUnit, h = sprite_.rect.h / sprite_.pixelsPerUnit;
  b.Add(-sprite_.pivot.x * w, -sprite_.pivot.y * h);
  b.Add((1 - sprite_.pivot.x) * w, (1 - sprite_.pivot.y) * h);
  return b;
}

Affine2 SpritePixelsToLocal(const Sprite& s) {
  const IRect& r = s.rect;
  const float ppu = s.pixelsPerUnit;
  return Affine2::Translate(-s.pivot.x * r.w / ppu, (1 - s.pivot.y) * r.h / ppu) *
         Affine2::Scale(1 / ppu, -1 / ppu);
}

void SpriteRenderer::PaintPicture(cairo_t* cr, cairo_surface_t* picture, const IRect& r,
                                  int textureHeight, FilterMode filter, const Affine2& full,
                                  bool erases, double alpha) {
  cairo_save(cr);
  cairo_matrix_t cm{full.xx, full.yx, full.xy, full.yy, full.x0, full.y0};
  cairo_set_matrix(cr, &cm);
  cairo_rectangle(cr, 0, 0, r.w, r.h);
  cairo_clip(cr);
  // The sprite's top-left in the texture's cairo rows.
  const int top = textureHeight - (r.y + r.h);
  cairo_set_source_surface(cr, picture, -r.x, -top);
  cairo_pattern_set_filter(cairo_get_source(cr), filter == FilterMode::Point
                                                     ? CAIRO_FILTER_NEAREST
                                                     : CAIRO_FILTER_BILINEAR);
  // "Dest out" keeps (1 - alpha) of what lies beneath, whatever the picture's colours.
  cairo_set_operator(cr, erases ? CAIRO_OPERATOR_DEST_OUT : CAIRO_OPERATOR_OVER);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

cairo_surface_t* SpriteRenderer::PlainPicture(const Affine2& m, int width, int height) {
  if (!sprite_.texture || !(color_ == Color{1, 1, 1, 1}) || erases) return nullptr;
  Texture& tex = *sprite_.texture;
  const IRect& r = sprite_.rect;
  if (tex.width() != width || tex.height() != height || r.x != 0 || r.y != 0 || r.w != width ||
      r.h != height)
    return nullptr;
  // Pixel for pixel: the sprite's pixels land on the device pixels of the same place. Offsets
  // far below cairo's 1/256 pixel resolution count as none.
  const Affine2 full = m * SpritePixelsToLocal(sprite_);
  constexpr double kScale = 1e-7, kShift = 1e-3;
  if (std::fabs(full.xx - 1) > kScale || std::fabs(full.yy - 1) > kScale ||
      std::fabs(full.xy) > kScale || std::fabs(full.yx) > kScale || std::fabs(full.x0) > kShift ||
      std::fabs(full.y0) > kShift)
    return nullptr;
  cairo_surface_t* surf = tex.CairoSurface();
  drawnTextureVersion = tex.version();
  return surf;
}

void SpriteRenderer::DrawOntoClear(cairo_t* cr, const Affine2& m) {
  const bool plain = sprite_.texture && color_ == Color{1, 1, 1, 1} && !erases;
  cairo_surface_t* surf = plain ? sprite_.texture->CairoSurface() : nullptr;
  const Affine2 full = m * SpritePixelsToLocal(sprite_);
  // Only an upright picture (scaled and moved, not turned) whose rectangle holds the whole clip
  // (a rectangle of whole pixels): then its edges cut nothing that is drawn, and "over" zeros
  // leaves the picture's own bytes, which "source" puts down without reading the target.
  if (!surf || full.xy != 0 || full.yx != 0 || !full.Invertible()) return Draw(cr, m);
  const IRect& r = sprite_.rect;
  Box device;
  device.Add(full.x0, full.y0);
  device.Add(full.xx * r.w + full.x0, full.yy * r.h + full.y0);
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  if (cx0 < device.x0 || cy0 < device.y0 || cx1 > device.x1 || cy1 > device.y1) return Draw(cr, m);
  drawnTextureVersion = sprite_.texture->version();
  cairo_save(cr);
  cairo_matrix_t cm{full.xx, full.yx, full.xy, full.yy, full.x0, full.y0};
  cairo_set_matrix(cr, &cm);
  const int top = sprite_.texture->height() - (r.y + r.h);
  cairo_set_source_surface(cr, surf, -r.x, -top);
  cairo_pattern_set_filter(cairo_get_source(cr), sprite_.texture->filterMode == FilterMode::Point
                                                     ? CAIRO_FILTER_NEAREST
                                                     : CAIRO_FILTER_BILINEAR);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
}

void SpriteRenderer::Draw(cairo_t* cr, const Affine2& m) {
  if (!sprite_.texture) return;
  Texture& tex = *sprite_.texture;
  cairo_surface_t* surf = tex.CairoSurface();
  drawnTextureVersion = tex.version();
  if (!surf || color_.a <= 0) return;
  const IRect& r = sprite_.rect;
  Affine2 full = m * SpritePixelsToLocal(sprite_);
  // A sprite squeezed flat (a handle dragged across its centre) covers nothing. The context
  // would take the flat transform as an error: everything drawn after it in that frame would be
  // lost, and the source set in that state is never freed.
  if (!full.Invertible()) return;
  if (color_.r == 1 && color_.g == 1 && color_.b == 1) {
    PaintPicture(cr, surf, r, tex.height(), tex.filterMode, full, erases, color_.a);
    return;
  }
  cairo_save(cr);
  cairo_matrix_t cm{full.xx, full.yx, full.xy, full.yy, full.x0, full.y0};
  cairo_set_matrix(cr, &cm);
  cairo_rectangle(cr, 0, 0, r.w, r.h);
  cairo_clip(cr);
  // The sprite's top-left in the texture's cairo rows.
  int top = tex.height() - (r.y + r.h);
  cairo_set_source_surface(cr, surf, -r.x, -top);
  cairo_pattern_set_filter(cairo_get_source(cr), tex.filterMode == FilterMode::Point
                                                     ? CAIRO_FILTER_NEAREST
                                                     : CAIRO_FILTER_BILINEAR);
  // "Dest out" keeps (1 - alpha) of what lies beneath, whatever the picture's colours.
  const cairo_operator_t op = erases ? CAIRO_OPERATOR_DEST_OUT : CAIRO_OPERATOR_OVER;
  {
    // A tinted sprite: multiply the picture by the colour (rare; used by faint overlays).
    cairo_push_group(cr);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_rgb(cr, color_.r, color_.g, color_.b);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, op);
    cairo_paint_with_alpha(cr, color_.a);
  }
  cairo_restore(cr);
}

}  // namespace engine
