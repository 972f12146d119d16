// The interface at run time: pointer events from the touches (down, up, click, enter, exit,
// drag), the "is this point over the interface" test, and the composition of the logical screen
// from the widgets, redrawn only where something changed. Main thread only.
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
  long long pixelsComposed() const { return pixels_composed_; }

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
  Scene& scene_;
  int w_, h_;
  cairo_surface_t* screen_;
  DirtyRegion dirty_{32};
  DirtyRegion damage_{64};
  std::vector<Graphic*> ordered_;
  std::map<int, PointerState> pointers_;
  long long pixels_composed_ = 0;
};

}  // namespace engine
