// The paint bucket: a tap on the canvas fills the closed area under the finger, on the current
// layer, with the bucket colour. The layer is read back as its fixed camera sees it (the
// start-up view, whatever the zoom), the four workers of the kernel recolour the area, and the
// picture becomes one element of the page ("paintBucketPaint") and one history step, like a
// stroke. When nothing else on the page changed while the workers ran, the layer with the fill
// over it, which they make too, becomes the layer's kept picture, so that the frame that shows
// the fill redraws only where the layer changed; with the canvas zoomed in, the workers also
// paint the fill over a copy of what the canvas shows, which becomes the zoomed view's picture.
// PaintBucket is the canvas tool of the `paintBucket` state: the canvas controller hands it the
// press of a finger on the canvas. Main thread only; the kernel's workers touch only the kernel's
// picture.
#pragma once

#include <memory>

#include "engine/base/color.h"
#include "fill/flood_fill.h"
#include "fill/gap_close.h"
#include "model/canvas_controller.h"
#include "model/editor_context.h"

namespace pomelu::fill {

// The 8-bit form of a fill colour: clamped, times 255, truncated toward zero.
engine::Color32 FillColor32(engine::Color c);

class PaintBucket : public CanvasTool {
 public:
  // `paintBucket_color` is the colour the pen keeps for the bucket, `fillGapClose` the widest
  // gap in the line it treats as closed (0: the exact fill of `kernel`, else `gapKernel`).
  PaintBucket(EditorContext& ctx, const engine::Color& paintBucket_color, const int& fillGapClose)
      : paintBucket_color(paintBucket_color), fillGapClose(fillGapClose), ctx_(ctx) {}

  // A finger that goes down on the canvas starts a fill there.
  void Press(const engine::Touch& t) override { GetPixels32FromRenderTexture(t.position); }
  // Reads the current layer and starts the fill at the screen point `pointer`; false when no
  // fill was started (one runs already, or the point lies off the picture).
  bool GetPixels32FromRenderTexture(engine::Vec2 pointer);
  // Once per frame, in every state: a finished fill becomes its element.
  void Poll();
  // A fill runs, or its picture waits.
  bool Busy() const { return kernel.Busy() || gapKernel.Busy(); }

  // The tapped pixel of the start-up view under a screen point; false off the picture.
  bool PixelUnder(engine::Vec2 pointer, int& gx, int& gy) const;

  FloodFill kernel;
  GapCloseFill gapKernel;
  const engine::Color& paintBucket_color;
  const int& fillGapClose;

 private:
  void MakeElement();
  EditorContext& ctx_;
  // Where the running fill was read: it lands there, also when another page became current.
  PageObj* page_ = nullptr;
  int layer_ = 0;
  // The fixed camera the layer was read from, and the page's change count at the tap.
  engine::Camera* camera_ = nullptr;
  uint64_t tapChanges_ = 0;
  // The canvas's view of the layer when it is another than the fixed camera's (zoomed in or
  // moved): its camera, and the transform from the fill's picture to its pixels at the tap.
  engine::Camera* viewCamera_ = nullptr;
  engine::Affine2 formToView_;
  // A copy of what the canvas's view shows of the layer, for the workers to paint the fill over;
  // null when the view is the fixed camera's or cannot be taken now.
  cairo_surface_t* CopyOfView(engine::Camera& fixed);
  void PrepareForZoomedTap();
  engine::Affine2 preparedFor_;  // the view the pool last made a block ready for
};

}  // namespace pomelu::fill
