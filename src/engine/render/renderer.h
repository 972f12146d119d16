// Things cameras draw: polyline renderers (strokes and shapes) and sprite renderers (pictures),
// ordered by sorting layer and sorting order. Each renderer reports what area of the world it
// changed, so cameras redraw only there. Main thread only.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"

namespace engine {

// Where a renderer stands in the drawing order: by sorting layer, then sorting order, then the
// order its object was made in.
struct SortKey {
  int layer = 0;
  int order = 0;
  uint64_t serial = 0;
  friend bool operator<(const SortKey& a, const SortKey& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.serial < b.serial;
  }
  friend bool operator==(const SortKey&, const SortKey&) = default;
  // Before and after every renderer.
  static constexpr SortKey Lowest() { return {INT32_MIN, INT32_MIN, 0}; }
  static constexpr SortKey Highest() { return {INT32_MAX, INT32_MAX, UINT64_MAX}; }
};

class Renderer : public Component {
 public:
  ~Renderer() override;

  int sortingOrder() const { return sorting_order_; }
  void set_sortingOrder(int order);
  int sortingLayer() const { return sorting_layer_; }
  void set_sortingLayer(int layer);
  bool receiveShadows = false;

  // Extent of what is drawn, in the object's local coordinates (including line width).
  virtual Box LocalBounds() const = 0;
  // Draws with `objectToDevice` as the transform from local coordinates to device pixels.
  virtual void Draw(cairo_t* cr, const Affine2& objectToDevice) = 0;
  // The same pixels as Draw, drawn where the target holds nothing but zeros within the clip (the
  // first thing drawn over a clear background): a renderer may take a cheaper way there.
  virtual void DrawOntoClear(cairo_t* cr, const Affine2& objectToDevice) {
    Draw(cr, objectToDevice);
  }
  // Drawing would put no pixel down (a picture with no pixels yet, a line of one point).
  virtual bool PaintsNothing() const { return false; }
  // About how much work drawing it with `objectToDevice` into a picture whose device pixels are
  // `deviceArea` is, in units of a point of a thin line (some 8 microseconds of cairo's): what a
  // view drawn anew over several frames spends of a frame's budget.
  virtual int DrawWork(const Affine2& objectToDevice, const Box& deviceArea) const {
    return kPictureWork;
  }
  static constexpr int kPictureWork = 256;
  // When drawing with `objectToDevice` into a clear picture of width × height would give exactly
  // one whole picture of the renderer's (a sprite shown pixel for pixel), that picture; else null.
  virtual cairo_surface_t* PlainPicture(const Affine2& objectToDevice, int width, int height) {
    return nullptr;
  }
  Box WorldBounds() const { return LocalBounds().Transformed(gameObject().worldMatrix()); }
  // The z of the drawn content in the object's local space (a flat drawing at one depth).
  virtual float LocalZ() const { return 0; }
  float ContentZ() const { return gameObject().worldZ() + LocalZ(); }
  bool visible() const { return isActiveAndEnabled(); }
  SortKey sortKey() const { return {sorting_layer_, sorting_order_, serialForOrder()}; }

  // ----- bookkeeping of the render system -----
  // The whole renderer changed (look, place, activity): old and new extents are redrawn.
  void MarkChanged();
  // Only a part changed, given in local coordinates: only that area is redrawn.
  void MarkChangedLocal(const Box& localArea);
  struct Drawn {
    bool visible = false;
    Box box;  // world
    float z = 0;
    SortKey key;  // the place in the drawing order it was drawn at
    // The render group it belongs to (the serial of the group's object, 0 for none) and its
    // extent in the group object's coordinates.
    uint64_t group = 0;
    Box groupBox;
  };
  Drawn drawn;
  bool pending = false;
  bool fullChange = false;
  bool shown = false;  // listed in the scene's shown sprites
  // Something but the place changed (its look, points, activity or order): when only the place
  // changed, with its whole group, the group's kept pictures still hold.
  bool lookChange = false;
  // Its activity changed (on its own or with an object above it); kept apart from lookChange so
  // that a group hidden and shown again as a whole keeps its kept pictures.
  bool activityChange = false;
  // Hidden together with its whole group, with its group's kept pictures still holding it as it
  // was drawn: shown again unchanged, it costs them nothing.
  bool hiddenWithGroup = false;
  std::vector<Box> localDamage;
  uint64_t serialForOrder() const { return gameObject().serial(); }
  // Adds the local areas of changes that are only known when the frame is drawn.
  virtual void CollectLocalDamage(std::vector<Box>& out) {}
  void MarkPending();
  // The place changed (its object or one above it moved).
  void MarkMoved();

 protected:
  void OnAttached() override;
  void OnDetaching() override;
  void OnTransformChanged() override { MarkMoved(); }
  void OnActiveChanged() override {
    activityChange = true;
    MarkMoved();
  }

 private:
  int sorting_order_ = 0;
  int sorting_layer_ = 0;
};

// A polyline with start/end width and colour, round joins and caps; positions in the object's
// local coordinates. A line may instead carry a width at every point (a stroke that follows the
// pen's pressure): it is then drawn as one filled outline whose edge runs smoothly from each
// point's width to the next one's.
class PolylineRenderer : public Renderer {
 public:
  int positionCount() const { return int(positions_.size()); }
  // With widths per point, new points take the last point's width until they are given theirs.
  void set_positionCount(int n);
  void SetPosition(int i, Vec3 p);
  Vec3 GetPosition(int i) const { return positions_.at(i); }
  const std::vector<Vec3>& positions() const { return positions_; }
  void SetPositions(const std::vector<Vec3>& p);

  float startWidth() const { return start_width_; }
  float endWidth() const { return end_width_; }
  void set_startWidth(float w);
  void set_endWidth(float w);
  // The width at point `i`. The first call gives the line widths per point (the others start at
  // the start width); from then on the start and end widths no longer shape it.
  void SetWidth(int i, float w);
  // Empty for a line drawn with its start and end widths.
  const std::vector<float>& widths() const { return widths_; }
  Color startColor() const { return start_color_; }
  Color endColor() const { return end_color_; }
  void set_startColor(Color c);
  void set_endColor(Color c);
  bool loop() const { return loop_; }
  void set_loop(bool l);
  // Round ends (strokes) or flat ends cut at the end points (the sides of a rectangle).
  bool roundCaps = true;
  // Takes away what was drawn beneath it in the same target, by its coverage, down to
  // transparent (an eraser's stroke), instead of painting its colour. Set before it is shown.
  bool erases = false;

  Box LocalBounds() const override;
  float LocalZ() const override { return positions_.empty() ? 0 : positions_.front().z; }
  void Draw(cairo_t* cr, const Affine2& objectToDevice) override;
  bool PaintsNothing() const override { return positions_.size() < 2; }
  // Each point (a join: it costs more the wider the line comes out in pixels) and each pixel of
  // length inside the picture (the rows the outline is filled along); what lies outside the
  // picture costs little more than its points.
  int DrawWork(const Affine2& objectToDevice, const Box& deviceArea) const override;
  void CollectLocalDamage(std::vector<Box>& out) override;

 private:
  Box SegmentArea(int i) const;  // the area of the segments that meet at point i
  // The widest the line is anywhere: how far its ink reaches past its points (times two).
  float ReachWidth() const { return std::max({start_width_, end_width_, widest_point_}); }
  // Fills the outline of a line whose width changes from point to point.
  void FillVaryingWidth(cairo_t* cr) const;
  // Points from this index on were added since the last frame drawn: their area is taken when
  // the frame is drawn, from their final positions.
  int grow_from_ = 1 << 30;
  std::vector<Vec3> positions_;
  float start_width_ = 0.01f, end_width_ = 0.01f;
  std::vector<float> widths_;  // one per point, or none
  float widest_point_ = 0;     // the largest width ever given to a point
  bool widths_vary_ = false;   // the widths per point are not all the same
  Color start_color_{1, 1, 1, 1}, end_color_{1, 1, 1, 1};
  bool loop_ = false;
};

// A rectangle of a texture with a pivot and a pixels-per-unit scale.
struct Sprite {
  std::shared_ptr<Texture> texture;
  IRect rect;  // in texture pixels, bottom-left origin
  Vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100;
  static Sprite Create(std::shared_ptr<Texture> tex, IRect rect, Vec2 pivot, float ppu = 100) {
    return {std::move(tex), rect, pivot, ppu};
  }
};

// A sprite's pixel space (cairo rows, top first) to its object's local units: x right, y up,
// the pivot at the origin.
Affine2 SpritePixelsToLocal(const Sprite& s);

class SpriteRenderer : public Renderer {
 public:
  const Sprite& sprite() const { return sprite_; }
  void set_sprite(Sprite s);
  Color color() const { return color_; }
  void set_color(Color c);
  uint64_t drawnTextureVersion = 0;
  // Takes away what was drawn beneath it in the same target, by its pixels' alpha, down to
  // transparent (the place a cut picture was lifted from), instead of painting its picture.
  bool erases = false;

  Box LocalBounds() const override;
  void Draw(cairo_t* cr, const Affine2& objectToDevice) override;
  // A page's picture seen zoomed in covers the whole clip: it is put down in place of the zeros
  // there rather than blended over them, the same bytes at about three quarters of the cost.
  void DrawOntoClear(cairo_t* cr, const Affine2& objectToDevice) override;
  bool PaintsNothing() const override {
    return !sprite_.texture || !sprite_.texture->hasPixels() || color_.a <= 0;
  }
  cairo_surface_t* PlainPicture(const Affine2& objectToDevice, int width, int height) override;
  // What Draw paints for an untinted sprite: `picture` (the texture's drawing form,
  // `textureHeight` rows) within the sprite's rectangle `rect`, `full` the transform from the
  // sprite's pixels (SpritePixelsToLocal) to the device, at `alpha`. It touches nothing but its
  // arguments: a thread with a target of its own may paint a new element into it (a fill's
  // workers, a view of the layer with the fill over it) as the renderer will.
  static void PaintPicture(cairo_t* cr, cairo_surface_t* picture, const IRect& rect,
                           int textureHeight, FilterMode filter, const Affine2& full, bool erases,
                           double alpha);

 private:
  Sprite sprite_;
  Color color_{1, 1, 1, 1};
};

}  // namespace engine
