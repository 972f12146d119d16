// The bucket's fill that closes small gaps in the line: the line (every pixel not of the tapped
// colour) is thickened so that a gap up to the chosen width is shut, the area the thickened line
// encloses is taken from the tap, and that area is then grown back out over the pixels of the
// tapped colour the thickening covered, so that the fill still reaches the line with no unfilled
// ring along it. The thickening only decides the area; it never paints. An area narrower than
// the thickening (the tap lies where it covers everything) is filled exactly, as without closing.
//
// Threads: GapCloseFill's Start() and accessors run on the owner's thread; its one worker runs
// between Start() and the moment Done() first reads true, as a background task of its own (with
// helpers of its own for the drawing form, joined before it ends), and touches only the fill's
// own pictures and bitmaps. FillClosingGaps runs on the calling thread.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "engine/base/color.h"
#include "engine/base/math.h"
#include "engine/platform/background_work.h"

namespace pomelu::fill {

// The widest gap the bucket closes, in pixels; 0 is the exact fill.
constexpr int kMaxGapClose = 8;
int ClampGapClose(int n);

// Fills `pixels` (width × height, bottom row first) from the tapped pixel (gx, gy) with
// `newValue`, treating gaps in the line up to `gap` pixels wide (1..kMaxGapClose) as closed.
// The area is 4-connected from the tapped pixel's four diagonal neighbours, as the exact fill's;
// the partly transparent line pixels that touch it get the fill colour put under them.
void FillClosingGaps(std::vector<engine::Color32>& pixels, int width, int height, int gx, int gy,
                     engine::Color32 newValue, int gap);

// FillClosingGaps on one background thread, polled by the frame loop as the exact kernel is.
class GapCloseFill {
 public:
  GapCloseFill() = default;
  ~GapCloseFill();
  GapCloseFill(const GapCloseFill&) = delete;
  GapCloseFill& operator=(const GapCloseFill&) = delete;

  // Starts the fill and returns at once; false, and nothing started, while one runs or its
  // picture waits, or when the picture does not have width × height pixels.
  bool Start(std::vector<engine::Color32> pixels, int width, int height, int gx, int gy,
             engine::Color32 newValue, int gap);
  // The same from the layer as its camera drew it: a premultiplied ARGB32 surface of width ×
  // height, top row first, that nothing else draws into (the fill takes the caller's reference,
  // also when it returns false). The worker reads it back through both passes, fills, and writes
  // the finished picture into it in the drawing form, so that neither the tap's frame nor the
  // one that shows the fill converts a picture; with `overLayer` it also makes the layer with
  // the finished picture over it, as the exact kernel does (FloodFill::makeOverLayer).
  bool StartFromSurface(cairo_surface_t* picture, int width, int height, int gx, int gy,
                        engine::Color32 newValue, int gap, bool overLayer);
  bool Busy() const { return busy_; }
  // The fill was started from a surface: its picture is taken with TakeDrawingForm.
  bool FromSurface() const { return drawing_ != nullptr; }
  bool Done() const { return busy_ && done_.IsSet(); }
  bool DoneSeen() const { return busy_ && done_.Seen(); }
  void Join();
  // The finished picture; idle again afterwards. Only after Done().
  std::vector<engine::Color32> TakePicture();
  // After a start from a surface, only after Done(): the layer with the finished picture over it
  // (one reference, the caller's; null without `overLayer`) and in `*changed` where it differs
  // from the layer read back (device pixels, top row first); then the finished picture in the
  // drawing form (one reference, the caller's), after which the fill is idle again.
  cairo_surface_t* TakeOverLayer(engine::IRect* changed);
  cairo_surface_t* TakeDrawingForm();
  // Another view of the layer, as FloodFill::SetView and TakeViewOver: set before
  // StartFromSurface (with `overLayer`), taken after Done() before TakeDrawingForm().
  void SetView(cairo_surface_t* picture, const engine::Affine2& formToView);
  cairo_surface_t* TakeViewOver(engine::IRect* changed);

 private:
  bool Launch(std::function<void()> work);
  std::vector<engine::Color32> pixels_;
  cairo_surface_t* drawing_ = nullptr;
  cairo_surface_t* overLayer_ = nullptr;
  engine::IRect overChanged_;
  cairo_surface_t* view_ = nullptr;
  engine::Affine2 formToView_;
  engine::IRect viewChanged_;
  bool busy_ = false;
  std::thread worker_;
  engine::DoneFlag done_;
};

}  // namespace pomelu::fill
