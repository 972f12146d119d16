// The interface at run time: pointer events from the touches (down, up, click, enter, exit,
// drag), the "is this point over the interface" test, and the composition of the logical screen
// from the widgets, redrawn only where something changed. The graphics at the back marked as
// backdrop (Graphic::backdrop) are kept composed in a picture of their own, redone where one of
// them changed as the screen comes to need those pixels, and copied where the screen is redrawn.
// Main thread only.
#pragma once

#include <cairo.h>

#include <map>
#include <vector>

#include "engine/input/input.h"
#include "engine/render/dirty_region.h"
#include "engine/ui/widgets.h"

namespace engine {

class UISystem {
 public:
  UISystem(Scene& scene, int width, int height);
  ~UISystem();

  // Delivers this frame's pointer events; called after the input took its events.
  void ProcessPointers(const Input& input);
  // The topmost graphic that takes pointers at a screen point (bottom-left origin), or null.
  Graphic* Raycast(Vec2 screen);
  bool IsPointerOverUI(Vec2 screen) { return Raycast(screen) != nullptr; }
  // Over the interface for a finger that is down: decided where it went down (as a game engine's
  // event system keeps it for the press) or where it is now.
  bool IsPointerOverGameObject(int fingerId);
  // The finger went down on an interface object that takes drags (a slider, a scroll view): the
  // drag stays that object's wherever the finger goes, until it lifts.
  bool IsPointerHeldByDrag(int fingerId);

  // Redraws the changed parts of the screen.
  void Compose();
  cairo_surface_t* screen() const { return screen_; }
  int width() const { return w_; }
  int height() const { return h_; }
  // Areas of the screen changed since the last call (for the window's partial upload).
  std::vector<IRect> TakeScreenDamage();
  Color clearColor{0.2f, 0.2f, 0.2f, 1};
  // Lays the layer pictures at rest by hand (one pass each, the same bytes as cairo's); off, every
  // graphic is painted by cairo (a test compares the two).
  bool composeByHand = true;
  long long pixelsComposed() const { return pixels_composed_; }
  // The graphics the kept backdrop holds now (tests).
  size_t backdropGraphics() const { return backdrop_count_; }

 private:
  struct PointerState {
    ObjectRef pressed;     // receives up and click
    ObjectRef dragTarget;  // receives drag
    ObjectRef hovered;
    Vec2 pressPosition;
    bool dragging = false;
    bool overUI = false;
  };
  void SortIfNeeded();
  IRect ToDevice(const Box& screenBox) const;
  bool InOrder(const Graphic* g) const {
    return g->order < ordered_.size() && ordered_[g->order] == g;
  }
  bool InBackdrop(const Graphic* g) const {
    return g->backdrop() && g->order < backdrop_count_ && InOrder(g);
  }
  // A change of graphic `g` (null: an area the screen lost) over `area` of the screen.
  void AddDirty(const Graphic* g, const IRect& area);
  // Draws graphics [0, end) of the order clipped to `rect` into `cr`, from the last opaque one
  // that covers the rectangle whole (or the clear colour); `from` is where drawing may start
  // at most (earlier graphics are in the picture already).
  void DrawGraphics(cairo_t* cr, const IRect& rect, size_t from, size_t end);
  // Where the first graphic drawn over the backdrop in `rect` is a picture laid pixel for pixel
  // (a layer view at rest), makes the screen that picture over the backdrop in one pass instead
  // of a copy and a blend, and returns the graphic after it; 0 otherwise.
  size_t PictureOverBackdrop(const IRect& rect);
  // Where `first`, the opaque graphic that covers `rect` whole, is a plain fill (the paper) and
  // the next one drawn there a picture laid pixel for pixel, faint or not (the page behind),
  // paints both in one pass into the picture `cr` draws on and returns the graphic after them;
  // `first` otherwise.
  size_t FillUnderPicture(cairo_t* cr, const IRect& rect, size_t first, size_t end);
  // Composes the backdrop anew where it is out of date inside `rect`.
  void UpdateBackdrop(const IRect& rect);
  Scene& scene_;
  int w_, h_;
  cairo_surface_t* screen_;
  DirtyRegion dirty_{32};
  DirtyRegion damage_{64};
  std::vector<Graphic*> ordered_;
  // The first backdrop_count_ graphics of the order, composed, valid except in backdrop_dirty_.
  size_t backdrop_count_ = 0;
  std::vector<const Graphic*> backdrop_list_;  // those graphics, as last composed
  cairo_surface_t* backdrop_ = nullptr;
  DirtyRegion backdrop_dirty_{32};
  std::vector<uint32_t> fill_row_;  // a row of the fill under a picture (FillUnderPicture)
  float faint_opacity_ = -1;        // the opacity faintness_ was asked for
  int faintness_ = 0;
  std::map<int, PointerState> pointers_;
  long long pixels_composed_ = 0;
};

}  // namespace engine
