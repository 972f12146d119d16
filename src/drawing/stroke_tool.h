// Freehand strokes: one polyline per touch, from the press point and sampled once per frame on
// the current layer of the page where the finger went down. Where the finger or pen reports its
// pressure (and the pen's switch lets it), every point takes a width from it, smoothed over the
// frames, between 30 % and all of the pen's width. StrokeTool is the pen's canvas tool:
// the canvas controller runs it in `stop`, where a finger that goes down begins a stroke, and in
// `draw`, where the stroke grows until that finger lifts. Main thread only.
#pragma once

#include "drawing/pen_state.h"
#include "engine/render/renderer.h"
#include "model/canvas_controller.h"
#include "model/editor_context.h"

namespace pomelu::drawing {

// Gives a new element's polyline the pen and the next drawing-order number of `page`.
void ApplyPen(engine::PolylineRenderer& lr, const PenState& pen, PageObj& page);

class StrokeTool : public CanvasTool {
 public:
  static constexpr double kSampleDistance = 0.0025;  // world units
  // The lightest touch draws this share of the pen's width; a full press draws all of it.
  static constexpr float kLightestWidthShare = 0.3f;
  // How far the pressure that shapes the stroke moves toward each frame's reading: sensors jitter
  // and step, and the stroke's edge should swell and thin over a few frames instead.
  static constexpr float kPressureSmoothing = 0.35f;

  StrokeTool(EditorContext& ctx, const PenState& pen) : ctx_(ctx), pen_(pen) {}

  // The pen's gesture: a stroke begins at the press point, takes a sample of its finger every
  // frame after and where it lifts, is finished when that finger lifts, and is discarded when a
  // second finger moves (the canvas gesture takes over) or the pen is left meanwhile.
  void Press(const engine::Touch& t) override;
  void Move(const engine::Touch& t) override {
    FollowPressure(t);
    Sample(ctx_.TouchWorldPoint(t));
  }
  void Release(const engine::Touch& t) override;
  void Cancel() override { DeleteCurrLine(); }

  // A new stroke on the current layer of the current page, with the pen (no point yet).
  void BeginDrawLine();
  // One frame's sample at the world point `p`: taken when farther than kSampleDistance from the
  // last one, at the width of the pressure now.
  void Sample(engine::Vec3 p);
  // The width a point takes now: the pen's, or its share of it by the smoothed pressure.
  float WidthNow() const;
  // The stroke becomes one history step of its page. A tap's single point becomes a dot of the
  // pen's width (its point twice); a single point of a finger that came from the interface, or
  // no point, is removed.
  void FinishDrawLine();
  // Removes the stroke being drawn (a canvas gesture took over, or the pen was left).
  void DeleteCurrLine();
  void SetLineRenderProperty(engine::SceneObject* go);

  // ----- the stroke being drawn -----
  engine::PolylineRenderer* lineRenderer = nullptr;  // valid while lineObject lives
  engine::ObjectRef lineObject;
  engine::Vec3 position;  // the last accepted sample; kept across strokes
  int index = 0;
  int LengthOfLineRenderer = 0;

 private:
  // The stroke's page, if it is still one of the project's pages.
  PageObj* LivePage() const;
  // Takes a frame's pressure reading into the smoothed pressure.
  void FollowPressure(const engine::Touch& t);
  void Forget();
  EditorContext& ctx_;
  const PenState& pen_;
  // The page the stroke was begun on; it stays that page's even when another page becomes
  // current meanwhile.
  PageObj* page_ = nullptr;
  bool pressedHere_ = false;  // the stroke began where its finger went down
  // The stroke's width follows the pressure (the pen lets it and its finger reports one).
  bool followsPressure_ = false;
  float pressure_ = 1;  // smoothed, 0..1
};

}  // namespace pomelu::drawing
