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
    b.Grow(std::max(start_width_, end_width_) * 0.5 + 1e-6);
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
  b.Grow(std::max(start_width_, end_width_) * 0.5 + 1e-6);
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
  grow_from_ = 1 << 30;
  MarkChanged();
}

void PolylineRenderer::set_startWidth(float w) {
  if (w != start_width_) start_width_ = w, MarkChanged();
}
void PolylineRenderer::set_endWidth(float w) {
  if (w != end_width_) end_width_ = w, MarkChanged();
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
  b.Grow(std::max(start_width_, end_width_) * 0.5 + 1e-6);
  return b;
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
  bool uniform = start_width_ == end_width_ && start_color_ == end_color_;
  if (uniform) {
    cairo_new_path(cr);
    cairo_move_to(cr, positions_[0].x, positions_[0].y);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, positions_[i].x, positions_[i].y);
    if (loop_) cairo_close_path(cr);
    cairo_set_line_width(cr, start_width_);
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
      cairo_set_line_width(cr, lerp(start_width_, end_width_));
      cairo_set_source_rgba(cr, lerp(start_color_.r, end_color_.r),
                            lerp(start_color_.g, end_color_.g), lerp(start_color_.b, end_color_.b),
                            lerp(start_color_.a, end_color_.a));
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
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

namespace {
// Sprite pixel space (cairo rows, top first) to local units: x right, y up, pivot at origin.
Affine2 SpritePixelsToLocal(const Sprite& s) {
  const IRect& r = s.rect;
  const float ppu = s.pixelsPerUnit;
  return Affine2::Translate(-s.pivot.x * r.w / ppu, (1 - s.pivot.y) * r.h / ppu) *
         Affine2::Scale(1 / ppu, -1 / ppu);
}
}  // namespace

cairo_surface_t* SpriteRenderer::PlainPicture(const Affine2& m, int width, int height) {
  if (!sprite_.texture || !(color_ == Color{1, 1, 1, 1})) return nullptr;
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
  if (color_.r == 1 && color_.g == 1 && color_.b == 1) {
    cairo_paint_with_alpha(cr, color_.a);
  } else {
    // A tinted sprite: multiply the picture by the colour (rare; used by faint overlays).
    cairo_push_group(cr);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_rgb(cr, color_.r, color_.g, color_.b);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, color_.a);
  }
  cairo_restore(cr);
}

}  // namespace engine
