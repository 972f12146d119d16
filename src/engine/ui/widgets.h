// Interface widgets: anchored rectangles (RectTransform), the canvas root, and the graphics the
// editor uses (image, raw image that shows a render target, text) plus buttons. Everything is in
// logical screen pixels with the origin at the bottom left. Main thread only, except
// PaintRawPicture and PaintTintThroughCoverage (any thread, on its own context).
#pragma once

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/render/resources.h"
#include "engine/render/texture.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/font.h"

namespace engine {

struct PointerEventData {
  int pointerId = 0;
  Vec2 position;
  Vec2 pressPosition;
  Vec2 delta;
  bool dragging = false;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) {}
  virtual void OnDrag(PointerEventData& e) = 0;
  virtual void OnEndDrag(PointerEventData& e) {}
};

// Placement of an interface object inside its parent's rectangle.
class RectTransform : public Component {
 public:
  Vec2 anchorMin() const { return anchor_min_; }
  Vec2 anchorMax() const { return anchor_max_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 anchoredPosition() const { return anchored_position_; }
  Vec2 sizeDelta() const { return size_delta_; }
  void set_anchorMin(Vec2 v) { anchor_min_ = v, Changed(); }
  void set_anchorMax(Vec2 v) { anchor_max_ = v, Changed(); }
  void set_pivot(Vec2 v) { pivot_ = v, Changed(); }
  void set_anchoredPosition(Vec2 v) { anchored_position_ = v, Changed(); }
  void set_sizeDelta(Vec2 v) { size_delta_ = v, Changed(); }
  // Shorthands: fixed size at an anchor point; stretched between anchors with margins.
  void Place(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);
  void Stretch(Vec2 anchorMin, Vec2 anchorMax, Vec2 offsetMin = {}, Vec2 offsetMax = {});

  // The rectangle in local units (pivot at the origin) and the transform to screen pixels
  // (bottom-left origin), including the object's own scale and z rotation about the pivot.
  Box rect() const;
  const Affine2& localToScreen() const;
  Box ScreenBox() const { return rect().Transformed(localToScreen()); }
  bool ContainsScreenPoint(Vec2 p) const;
  // A screen point in the rectangle's local units (pivot at the origin).
  Vec2 ScreenToLocalPoint(Vec2 screen) const;

 protected:
  void OnTransformChanged() override { cache_valid_ = false; }
  void OnAttached() override { Changed(); }

 private:
  void Changed();
  Vec2 anchor_min_{0.5f, 0.5f}, anchor_max_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
  Vec2 anchored_position_, size_delta_{100, 100};
  mutable bool cache_valid_ = false;
  mutable Affine2 to_screen_;
  mutable Box rect_;
};

// The root of an interface tree: its rectangle is the whole logical screen.
class Canvas : public Component {
 public:
  Canvas(int w, int h) : width(w), height(h) {}
  int width, height;
};

class Graphic : public Component {
 public:
  ~Graphic() override;
  Color color() const { return color_; }
  void set_color(Color c);
  bool raycastTarget = true;
  // Part of the still picture at the back of the screen (the paper, the pages behind the one
  // drawn on): the screen keeps these graphics composed and copies them where it redraws, so
  // that a change above them never blends them again. Only a run of such graphics at the very
  // back counts; each still redraws its own area when it changes.
  bool backdrop() const { return backdrop_; }
  void set_backdrop(bool b);
  // Draws in local units: `rect` is RectTransform::rect(), `toDevice` maps local to device.
  virtual void Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) = 0;
  // Every pixel of its drawn box is painted fully opaque (what lies under it does not show).
  virtual bool Opaque() const { return false; }
  RectTransform* rectTransform() const;
  // The graphic's look changed: redraw its area.
  void SetDirty();

  // ----- compositor bookkeeping -----
  bool pending = false;
  bool drawnVisible = false;
  Box drawnBox;      // screen pixels
  size_t order = 0;  // place in the screen's drawing order, back to front

 protected:
  void OnAttached() override;
  void OnDetaching() override;
  void OnTransformChanged() override { SetDirty(); }
  void OnActiveChanged() override { SetDirty(); }
  Color color_{1, 1, 1, 1};
  bool backdrop_ = false;
};

// A filled rectangle (optionally rounded), a texture, or a vector icon drawn by code.
class Image : public Graphic {
 public:
  using Painter = VectorPicture;
  void set_cornerRadius(float r) { corner_radius_ = r, SetDirty(); }
  void set_texture(std::shared_ptr<Texture> t) { texture_ = std::move(t), SetDirty(); }
  // A vector drawing in place of the fill; it receives the local rect and the colour.
  void set_painter(Painter p) { painter_ = std::move(p), SetDirty(); }
  // The picture of a resource path ("Img/UI/paint"); false when there is none of that name.
  bool SetResource(const std::string& path);
  const std::string& resourcePath() const { return resource_path_; }
  void Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) override;
  // A plain square-cornered fill of an opaque colour.
  bool Opaque() const override {
    return !painter_ && !texture_ && corner_radius_ <= 0 && color_.a >= 1;
  }

 private:
  float corner_radius_ = 0;
  std::string resource_path_;
  std::shared_ptr<Texture> texture_;
  Painter painter_;
};

// Named float parameters a graphic draws with. A raw image's parameter "_A" (0..1, 1 when unset)
// scales its opacity on top of its colour's alpha. Setting a parameter redraws the graphic.
class Material {
 public:
  float GetFloat(const std::string& name, float fallback = 1) const;
  void SetFloat(const std::string& name, float value);

 private:
  friend class RawImage;
  std::map<std::string, float> floats_;
  std::function<void()> changed_;
};

// The map from a tw × th picture's pixels (top row first) to device pixels, for the picture
// stretched over the local rectangle `rect` as a raw image shows it.
Affine2 PictureToDevice(const Affine2& toDevice, const Box& rect, int tw, int th);
// Paints `picture` (tw × th pixels, premultiplied, top row first) stretched over the local
// rectangle `rect`, as a raw image shows its picture: `toDevice` maps local units to device
// pixels, `display` (may be null) moves the picture inside its rectangle. Any thread, on a
// context of its own: a worker that paints a picture this way gets the pixels the screen would.
void PaintRawPicture(cairo_t* cr, const Affine2& toDevice, const Box& rect,
                     cairo_surface_t* picture, int tw, int th, FilterMode filter, float alpha,
                     const Affine2* display = nullptr);
// Paints `color` (its alpha replaced by `alpha`) through the coverage of `picture`, mapped as
// PaintRawPicture maps it: the tinted look of a raw image. Any thread, on a context of its own,
// with the same pixels as the screen's.
void PaintTintThroughCoverage(cairo_t* cr, const Affine2& toDevice, const Box& rect,
                              cairo_surface_t* picture, int tw, int th, FilterMode filter,
                              Color color, float alpha, const Affine2* display = nullptr);

// Shows a render target or a texture stretched over its rectangle; its colour's alpha and its
// material's "_A" make it faint.
class RawImage : public Graphic {
 public:
  RawImage() {
    raycastTarget = false;
    material_.changed_ = [this] { SetDirty(); };
  }
  // The material this widget draws with, its own.
  Material& material() { return material_; }
  const Material& material() const { return material_; }
  std::shared_ptr<RenderTarget> renderTarget() const { return target_; }
  void set_renderTarget(std::shared_ptr<RenderTarget> t) { target_ = std::move(t), SetDirty(); }
  std::shared_ptr<Texture> texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture> t) { texture_ = std::move(t), SetDirty(); }
  void Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) override;
  uint64_t drawnTextureVersion = 0;
  // Paints its colour through the picture's coverage instead of the picture's own colours:
  // every drawn pixel shows in the one colour (a tint), as faint as the colour's alpha.
  bool tintThroughCoverage() const { return tint_through_coverage_; }
  void set_tintThroughCoverage(bool t) {
    if (t != tint_through_coverage_) tint_through_coverage_ = t, SetDirty();
  }
  // The owner's word that its texture paints every pixel of its rectangle opaquely (a picture
  // with the paper in it, shown pixel for pixel): the screen then starts from it and leaves out
  // what lies under it.
  void set_opaquePicture(bool o) {
    if (o != opaque_picture_) opaque_picture_ = o, SetDirty();
  }
  bool Opaque() const override {
    return opaque_picture_ && texture_ && !target_ && !tint_through_coverage_ && color_.a >= 1 &&
           material_.GetFloat("_A") >= 1;
  }
  // The picture Draw would lay pixel for pixel over a device of w × h pixels with `toDevice`
  // (its target's own ARGB32 picture, as drawn, in its own colours), so that a caller may compose
  // it by hand; null when Draw would do anything else (nothing, a tinted, moved or scaled
  // picture). Without `opacity` only a picture at its full strength counts; with it, a faint one
  // does too and `opacity` gets its strength.
  cairo_surface_t* PixelForPixelPicture(const Affine2& toDevice, const Box& rect, int w, int h,
                                        float* opacity = nullptr) const;

 private:
  std::shared_ptr<RenderTarget> target_;
  std::shared_ptr<Texture> texture_;
  Material material_;
  bool tint_through_coverage_ = false;
  bool opaque_picture_ = false;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  const std::string& text() const { return text_; }
  void set_text(std::string t);
  float fontSize() const { return font_size_; }
  void set_fontSize(float s) { font_size_ = s, SetDirty(); }
  void set_alignment(TextAnchor a) { alignment_ = a, SetDirty(); }
  void set_font(std::shared_ptr<Font> f) { font_ = std::move(f), SetDirty(); }
  void Draw(cairo_t* cr, const Affine2& toDevice, const Box& rect) override;

 private:
  std::string text_;
  float font_size_ = 40;
  TextAnchor alignment_ = TextAnchor::MiddleCenter;
  std::shared_ptr<Font> font_;
};

// A pressable control: a click (press and release over it) runs its handlers; pressed and
// disabled states tint its target graphic.
class Button : public Behaviour,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler,
               public IPointerExitHandler {
 public:
  std::vector<std::function<void()>> onClick;
  void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
  bool interactable() const { return interactable_; }
  void set_interactable(bool b);
  // The graphic tinted by the button's state; its colour at this call is the normal look.
  void set_targetGraphic(Graphic* g);
  Graphic* targetGraphic() const { return target_graphic_; }
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  bool pressed() const { return pressed_; }
  // Runs the click handlers as a real click would.
  void Click();

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerClick(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;

 private:
  void Tint();
  Graphic* target_graphic_ = nullptr;
  Color base_color_{1, 1, 1, 1};
  bool interactable_ = true;
  bool pressed_ = false;
};

// Adds a rectangle with rounded corners (radius clamped to half the shorter side) to the path.
void RoundedRectPath(cairo_t* cr, const Box& rect, double radius);

// Finds the first component of type T on `obj` or its ancestors (where pointer events bubble to).
template <class T>
T* FindHandler(SceneObject* obj) {
  for (SceneObject* o = obj; o; o = o->parent())
    for (auto& c : o->components())
      if (auto* t = dynamic_cast<T*>(c.get())) {
        if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->isActiveAndEnabled()) continue;
        return t;
      }
  return nullptr;
}

}  // namespace engine
