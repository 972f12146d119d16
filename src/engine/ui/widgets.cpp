// Layout, drawing and pointer reactions of the interface widgets. Main thread only.
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/engine.h"

namespace engine {

// ----- RectTransform -------------------------------------------------------------------------

void RectTransform::Changed() {
  // Drops this object's cached layout first, then notifies the object. The same notification
  // reaches Graphic::OnTransformChanged, which queues a redraw.
  cache_valid_ = false;
  gameObject().NotifyTransformChanged();
}

void RectTransform::Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
  anchor_min_ = anchor_max_ = anchor;
  pivot_ = pivot;
  anchored_position_ = position;
  size_delta_ = size;
  Changed();
}

void RectTransform::Stretch(Vec2 amin, Vec2 amax, Vec2 offMin, Vec2 offMax) {
  anchor_min_ = amin, anchor_max_ = amax, pivot_ = {0.5f, 0.5f};
  // The offsets are distances from the two anchor edges. With the pivot at the centre, their
  // difference is the extra size and their midpoint the shift. In a parent 200 wide, with anchors
  // 0 to 1 and offsets 10 and -20, the size delta is -30 and the position -5, so the rectangle is
  // 170 wide and runs from 10 to 180.
  size_delta_ = {offMax.x - offMin.x, offMax.y - offMin.y};
  anchored_position_ = {(offMin.x + offMax.x) * 0.5f, (offMin.y + offMax.y) * 0.5f};
  Changed();
}

Box RectTransform::rect() const {
  // Called for its side effect: it refreshes rect_ when the cache is stale.
  localToScreen();
  return rect_;
}

const Affine2& RectTransform::localToScreen() const {
  // The returned reference points at the cached member, so a later recalculation changes what a
  // caller still holds. Copy it to keep the value.
  if (cache_valid_) return to_screen_;
  SceneObject& obj = gameObject();
  // A canvas ignores its own anchors, size and scale. It ends the recursion that child rectangles
  // start below.
  if (auto* canvas = obj.GetComponent<Canvas>()) {
    rect_ = {};
    rect_.Add(0, 0);
    rect_.Add(canvas->width, canvas->height);
    to_screen_ = {};
  } else {
    // A parent without a RectTransform counts as no parent. The reference rectangle is then the
    // single point 0,0, so anchors have no effect and the size is the size delta alone.
    RectTransform* parent = obj.parent() ? obj.parent()->GetComponent<RectTransform>() : nullptr;
    Box pr;
    Affine2 pm;
    if (parent) {
      pr = parent->rect();
      pm = parent->localToScreen();
    } else {
      pr.Add(0, 0);
    }
    double pw = pr.x1 - pr.x0, ph = pr.y1 - pr.y0;
    // Anchors are fractions of the parent's rectangle in the parent's own units, where its pivot
    // is the origin, so pr.x0 is often negative. A parent 200 wide with a centred pivot runs from
    // -100 to 100, and an anchor of 0.25 lands at -50.
    double ax0 = pr.x0 + anchor_min_.x * pw, ax1 = pr.x0 + anchor_max_.x * pw;
    double ay0 = pr.y0 + anchor_min_.y * ph, ay1 = pr.y0 + anchor_max_.y * ph;
    double w = (ax1 - ax0) + size_delta_.x, h = (ay1 - ay0) + size_delta_.y;
    double px = ax0 + (ax1 - ax0) * pivot_.x + anchored_position_.x;
    double py = ay0 + (ay1 - ay0) * pivot_.y + anchored_position_.y;
    rect_ = {};
    // Local units start at the pivot: with pivot 0.25 and width 100 the rectangle runs from -25 to
    // 75. Rotation and scale below therefore turn and grow it about the pivot.
    rect_.Add(-pivot_.x * w, -pivot_.y * h);
    rect_.Add((1 - pivot_.x) * w, (1 - pivot_.y) * h);
    Vec3 s = obj.localScale();
    // Applied from right to left: scale, then rotate about the pivot, then move the pivot to its
    // place in the parent, then follow the parent to the screen. Another order would scale or
    // rotate the offset too.
    to_screen_ = pm * Affine2::Translate(px, py) * Affine2::RotateDeg(obj.localRotationZ()) *
                 Affine2::Scale(s.x, s.y);
  }
  cache_valid_ = true;
  return to_screen_;
}

Vec2 RectTransform::ScreenToLocalPoint(Vec2 p) const {
  return localToScreen().Inverse().Apply(p);
}

bool RectTransform::ContainsScreenPoint(Vec2 p) const {
  // Testing in local units keeps the check right for rotated and scaled rectangles. Edges count as
  // inside.
  Vec2 l = ScreenToLocalPoint(p);
  Box r = rect();
  return l.x >= r.x0 && l.x <= r.x1 && l.y >= r.y0 && l.y <= r.y1;
}

// ----- Graphic -------------------------------------------------------------------------------

Graphic::~Graphic() = default;

RectTransform* Graphic::rectTransform() const {
  return gameObject().GetComponent<RectTransform>();
}

void Graphic::OnAttached() {
  // The scene's list holds a plain pointer, which OnDetaching must take out again.
  scene().graphics().push_back(this);
  scene().uiOrderDirty = true;
  SetDirty();
}

void Graphic::OnDetaching() {
  // The area last drawn is handed over as a plain box, because the graphic itself leaves the
  // scene's lists here.
  if (drawnVisible) scene().lostScreenAreas().push_back(drawnBox);
  drawnVisible = false;
  EraseValue<Graphic*>(scene().graphics(), this);
  if (pending) EraseValue<Graphic*>(scene().changedGraphics(), this);
  scene().uiOrderDirty = true;
}

void Graphic::set_color(Color c) {
  if (c == color_) return;
  color_ = c;
  SetDirty();
}

void Graphic::set_backdrop(bool b) {
  if (b == backdrop_) return;
  backdrop_ = b;
  // The screen counts its backdrop anew and composes it again; what the screen shows stays.
  scene().uiOrderDirty = true;
}

void Graphic::SetDirty() {
  // The flag mirrors membership in changedGraphics, so a graphic is queued once however often it
  // changes. Whoever empties that list must clear the flag, or later changes are ignored.
  if (pending) return;
  pending = true;
  scene().changedGraphics().push_back(this);
}

namespace {
void SetMatrix(cairo_t* cr, const Affine2& m) {
  // cairo's field order goes column by column (xx, yx, xy, yy). The call replaces the context's
  // matrix instead of multiplying into it, so `m` must be the whole map to device pixels.
  cairo_matrix_t cm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  cairo_set_matrix(cr, &cm);
}
}  // namespace

void RoundedRectPath(cairo_t* cr, const Box& r, double rad) {
  double w = r.x1 - r.x0, h = r.y1 - r.y0;
  // A 100 by 20 box with radius 30 gets radius 10, which makes its short ends half circles.
  rad = std::min({rad, w / 2, h / 2});
  if (rad <= 0) {
    cairo_rectangle(cr, r.x0, r.y0, w, h);
    return;
  }
  const double pi = 3.14159265358979323846;
  cairo_new_sub_path(cr);
  // cairo joins each arc to the end of the previous one with a straight line, so the sides need no
  // calls of their own. Closing the path adds the last side.
  cairo_arc(cr, r.x1 - rad, r.y0 + rad, rad, -pi / 2, 0);
  cairo_arc(cr, r.x1 - rad, r.y1 - rad, rad, 0, pi / 2);
  cairo_arc(cr, r.x0 + rad, r.y1 - rad, rad, pi / 2, pi);
  cairo_arc(cr, r.x0 + rad, r.y0 + rad, rad, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

bool Image::SetResource(const std::string& path) {
  Engine* e = scene().engine();
  if (!e) return false;
  resource_path_ = path;
  // Vector pictures win over textures of the same name. When neither is found, the painter and
  // texture set before stay.
  if (const VectorPicture* p = e->resources().Picture(path)) {
    texture_.reset();
    set_painter(*p);
    return true;
  }
  if (auto t = e->resources().LoadTexture(path)) {
    // Draw prefers a painter to a texture, so an old painter would hide the new texture.
    painter_ = nullptr;
    set_texture(t);
    return true;
  }
  return false;
}

void Image::Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) {
  cairo_save(cr);
  // The path is no part of the saved state: what was drawn before (a text leaves its current
  // point at its end) would otherwise join the first figure of this picture with a line.
  cairo_new_path(cr);
  SetMatrix(cr, toDevice);
  if (painter_) {
    painter_(cr, rect, color_);
  } else if (texture_ && texture_->CairoSurface()) {
    double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // Texture rows run downwards while local y runs upwards, so drawing starts at the top edge
    // with a negative y scale. A texture 50 high in a box 100 high is scaled by -2: row 0 lies at
    // y1 and the bottom edge at y0.
    cairo_translate(cr, rect.x0, rect.y1);
    cairo_scale(cr, w / texture_->width(), -h / texture_->height());
    cairo_set_source_surface(cr, texture_->CairoSurface(), 0, 0);
    // Only the colour's alpha applies here; its red, green and blue do not tint a texture.
    cairo_paint_with_alpha(cr, color_.a);
  } else if (color_.a > 0) {
    RoundedRectPath(cr, rect, corner_radius_);
    cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, color_.a);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

float Material::GetFloat(const std::string& name, float fallback) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? fallback : it->second;
}

void Material::SetFloat(const std::string& name, float value) {
  auto it = floats_.find(name);
  // An unchanged value causes no redraw. The first setting of a name does, even when it equals the
  // fallback.
  if (it != floats_.end() && it->second == value) return;
  floats_[name] = value;
  if (changed_) changed_();
}

void RawImage::Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) {
  cairo_surface_t* surf = nullptr;
  int tw = 0, th = 0;
  FilterMode filter = FilterMode::Point;
  // A render target takes precedence over a texture when both are set.
  if (target_) {
    // A target nothing was drawn into adds nothing (and its memory is never touched).
    if (target_->showsNothing()) return;
    surf = target_->surface(), tw = target_->width(), th = target_->height();
    filter = target_->filterMode;
  } else if (texture_) {
    surf = texture_->CairoSurface(), tw = texture_->width(), th = texture_->height();
    filter = texture_->filterMode;
    drawnTextureVersion = texture_->version();
  }
  const float alpha = color_.a * std::clamp(material_.GetFloat("_A"), 0.0f, 1.0f);
  if (!surf || tw <= 0 || th <= 0 || alpha <= 0) return;
  const Affine2* display =
      target_ && target_->displayTransformed ? &target_->displayTransform : nullptr;
  if (!tint_through_coverage_) {
    PaintRawPicture(cr, toDevice, rect, surf, tw, th, filter, alpha, display);
    return;
  }
  PaintTintThroughCoverage(cr, toDevice, rect, surf, tw, th, filter, color_, alpha, display);
}

Affine2 PictureToDevice(const Affine2& toDevice, const Box& rect, int tw, int th) {
  // Picture pixel 0,0 goes to the rectangle's top left corner. For a 100 by 50 picture over a 200
  // by 100 rectangle at the origin the scale is 2 and -2, so pixel 0,0 maps to local 0,100 and the
  // corner 100,50 to 200,0.
  return toDevice * Affine2::Translate(rect.x0, rect.y1) *
         Affine2::Scale((rect.x1 - rect.x0) / tw, -(rect.y1 - rect.y0) / th);
}

namespace {
// Saved state aside, cr draws in the pixels of a tw x th picture laid over `rect` (clipped to it),
// through the view's own display transform where a target shows a picture moved and scaled.
void EnterPictureSpace(cairo_t* cr, const Affine2& toDevice, const Box& rect, int tw, int th,
                       const Affine2* display) {
  SetMatrix(cr, PictureToDevice(toDevice, rect, tw, th));
  // The clip is set before the display transform, so the window stays on the rectangle while the
  // picture moves inside it. The caller must save and restore around this.
  cairo_rectangle(cr, 0, 0, tw, th);
  cairo_clip(cr);
  if (display) {
    cairo_matrix_t cm{display->xx, display->yx, display->xy, display->yy, display->x0, display->y0};
    cairo_transform(cr, &cm);
  }
}
}  // namespace

void PaintTintThroughCoverage(cairo_t* cr, const Affine2& toDevice, const Box& rect,
                              cairo_surface_t* picture, int tw, int th, FilterMode filter,
                              Color color, float alpha, const Affine2* display) {
  cairo_save(cr);
  EnterPictureSpace(cr, toDevice, rect, tw, th, display);
  cairo_set_source_rgba(cr, color.r, color.g, color.b, alpha);
  // A mask uses only the picture's alpha, so the source colour set above supplies the hue.
  cairo_pattern_t* mask = cairo_pattern_create_for_surface(picture);
  cairo_pattern_set_filter(mask,
                           filter == FilterMode::Point ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_mask(cr, mask);
  cairo_pattern_destroy(mask);
  cairo_restore(cr);
}

cairo_surface_t* RawImage::PixelForPixelPicture(const Affine2& toDevice, const Box& rect, int w,
                                                int h, float* opacity) const {
  if (!target_ || tint_through_coverage_ || target_->displayTransformed || target_->showsNothing())
    return nullptr;
  if (target_->width() != w || target_->height() != h) return nullptr;
  const float alpha = color_.a * std::clamp(material_.GetFloat("_A"), 0.0f, 1.0f);
  // With a strength of 0.4, a caller that passes `opacity` gets the picture and 0.4, and one that
  // does not gets null. The value is written before the remaining checks, so it counts only when a
  // picture is returned.
  if (opacity ? alpha <= 0 : alpha < 1) return nullptr;
  if (opacity) *opacity = std::min(alpha, 1.0f);
  // The matrix PaintRawPicture sets must be the identity, exactly.
  const Affine2 m = PictureToDevice(toDevice, rect, w, h);
  // The smallest shift or scale would make the painted pixels differ from a straight copy. A
  // device whose y is h minus local y passes, with the rectangle from 0,0 to w,h: the two flips
  // cancel.
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != 0 || m.y0 != 0) return nullptr;
  cairo_surface_t* surf = target_->surface();
  if (cairo_image_surface_get_format(surf) != CAIRO_FORMAT_ARGB32) return nullptr;
  return surf;
}

void PaintRawPicture(cairo_t* cr, const Affine2& toDevice, const Box& rect,
                     cairo_surface_t* picture, int tw, int th, FilterMode filter, float alpha,
                     const Affine2* display) {
  cairo_save(cr);
  EnterPictureSpace(cr, toDevice, rect, tw, th, display);
  cairo_set_source_surface(cr, picture, 0, 0);
  // The filter belongs to the source pattern, so it must follow the call that sets the source.
  cairo_pattern_set_filter(cairo_get_source(cr),
                           filter == FilterMode::Point ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  if (alpha >= 1)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

void Text::set_text(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  SetDirty();
}

void Text::Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) {
  if (text_.empty() || color_.a <= 0) return;
  auto font = font_ ? font_ : Font::Default();
  if (!font->ok()) return;
  cairo_save(cr);
  // Text is laid out in device orientation (y down) inside the local rectangle.
  Affine2 m = toDevice * Affine2::Translate(rect.x0, rect.y1) * Affine2::Scale(1, -1);
  SetMatrix(cr, m);
  double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
  cairo_set_font_face(cr, font->face());
  cairo_set_font_size(cr, font_size_);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  std::vector<std::string> lines;
  std::stringstream ss(text_);
  // An empty line in the middle keeps its height, but a trailing line break adds none: "a\n" gives
  // one line and "a\n\nb" three.
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  double lineH = fe.height;
  double total = lineH * lines.size();
  // Relies on the order of TextAnchor: three rows of three, so the value picks the row by range
  // and the column by remainder. MiddleRight is 5: middle row, column 2.
  int a = int(alignment_);
  // Text 120 high in a box 200 high starts at 40 when centred. Taller text gives a negative start
  // and spills over both edges equally, as nothing clips it.
  double top = a <= 2 ? 0 : (a <= 5 ? (h - total) / 2 : h - total);
  cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, color_.a);
  for (size_t i = 0; i < lines.size(); ++i) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, lines[i].c_str(), &te);
    int col = a % 3;
    double x = col == 0 ? 0 : (col == 1 ? (w - te.x_advance) / 2 : w - te.x_advance);
    // Moves to the baseline, with spare line height split above and below. For height 50, ascent
    // 36 and descent 10, the first baseline is 38 below `top`.
    cairo_move_to(cr, x, top + lineH * i + fe.ascent + (lineH - fe.ascent - fe.descent) / 2);
    cairo_show_text(cr, lines[i].c_str());
  }
  // The text leaves its end as the current point, which the path keeps past the restore: a
  // picture drawn next that begins with an arc would join it with a stray line.
  cairo_new_path(cr);
  cairo_restore(cr);
}

// ----- Button --------------------------------------------------------------------------------

void Button::set_interactable(bool b) {
  if (b == interactable_) return;
  interactable_ = b;
  // Without this, a button disabled while held would look pressed when enabled again.
  if (!b) pressed_ = false;
  Tint();
}

void Button::set_targetGraphic(Graphic* g) {
  target_graphic_ = g;
  // Call this while the graphic has its normal look, since later tints multiply this colour.
  if (g) base_color_ = g->color();
  Tint();
}

void Button::Tint() {
  if (!target_graphic_) return;
  // Disabled wins over pressed. Each tint starts from the stored base colour, not the current one,
  // so repeated presses do not darken the graphic further: a base of 0.5 shows as 0.39 at each
  // press.
  Color t = !interactable_ ? disabledColor : (pressed_ ? pressedColor : normalColor);
  const Color& b = base_color_;
  target_graphic_->set_color({b.r * t.r, b.g * t.g, b.b * t.b, b.a * t.a});
}

void Button::Click() {
  // Checked once, before the handlers run: a handler that disables the button does not stop the
  // ones after it.
  if (!interactable_ || !isActiveAndEnabled()) return;
  auto handlers = onClick;  // a handler may change the list
  for (auto& h : handlers) h();
}

void Button::OnPointerDown(PointerEventData&) {
  if (!interactable_) return;
  pressed_ = true;
  Tint();
}
void Button::OnPointerUp(PointerEventData&) {
  // Runs for a disabled button too. A repeated tint costs no redraw, because set_color ignores an
  // equal colour.
  pressed_ = false;
  Tint();
}
void Button::OnPointerExit(PointerEventData&) {
  if (!pressed_) return;
  pressed_ = false;
  Tint();
}
void Button::OnPointerClick(PointerEventData&) {
  // Does not look at pressed_, so whether a press and release make a click is up to the sender of
  // the event.
  Click();
}

}  // namespace engine
