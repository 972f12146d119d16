// Draws what the cameras see into their targets, only where something changed: each frame the
// changed renderers and the areas left by removed ones become dirty rectangles of the cameras that
// see them; enabled cameras then redraw those rectangles by sorting order. Main thread only.
#pragma once

#include <vector>

#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace engine {

class Behaviour;

class RenderSystem {
 public:
  explicit RenderSystem(Scene& scene) : scene_(scene) {}
  // Turns the frame's changes into dirty areas of every camera (enabled or not).
  void ProcessChanges();
  // Redraws the dirty areas of every enabled camera with a target; runs OnPostRender hooks.
  void RenderCameras();
  void RenderCamera(Camera& cam);
  // Statistics of the last frame, for benchmarks and diagnostics.
  struct Stats {
    int camerasRendered = 0;
    long long pixelsRedrawn = 0;
    int renderersDrawn = 0;
  };
  const Stats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

 private:
  // `key`: where in the drawing order the change lies (a camera that keeps its finished elements
  // drawn must redraw that picture there when the change lies before its boundary).
  void AddBoxToCameras(const Box& worldBox, float z, SortKey key);
  void SortIfNeeded();
  // Brings the camera's picture of finished elements up to date: drawn anew after a new view,
  // redrawn where a finished element changed, and grown by the elements that stopped changing.
  void UpdateBase(Camera& cam);
  // Draws, clipped to `rect`, the visible renderers seen by `cam` from sorted_[from] to
  // sorted_[to] (exclusive).
  void DrawRange(cairo_t* cr, Camera& cam, const IRect& rect, size_t from, size_t to);
  // The first index of sorted_ at or after `key`.
  size_t FirstAtOrAfter(const SortKey& key) const;
  Scene& scene_;
  std::vector<Renderer*> sorted_;
  Stats stats_;
};

}  // namespace engine
