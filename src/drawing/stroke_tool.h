// Freehand strokes: one polyline per one-finger gesture, sampled once per frame on the current
// layer of the page where the finger went down. StrokeTool is the pen's canvas tool: the canvas
// controller runs it in `stop`, where a finger that moves begins a stroke, and in `draw`, where
// the stroke grows until no finger is left. Main thread only.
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

  StrokeTool(EditorContext& ctx, const PenState& pen) : ctx_(ctx), pen_(pen) {}

  // The pen's gesture: a stroke begins when one finger moves on the canvas, takes a sample of
  // the first finger every frame after, is finished when no finger is left, and is discarded
  // when a second finger moves (the canvas gesture takes over) or the pen is left meanwhile.
  void Press(const engine::Touch&) override { BeginDrawLine(); }
  void Move(const engine::Touch& t) override { Sample(ctx_.TouchWorldPoint(t)); }
  void Release(const engine::Touch&) override { FinishDrawLine(); }
  void Cancel() override { DeleteCurrLine(); }

  // A new stroke on the current layer of the current page, with the pen.
  void BeginDrawLine();
  // One frame's sample at the world point `p`: taken when farther than kSampleDistance from the
  // last one.
  void Sample(engine::Vec3 p);
  // The stroke becomes one history step of its page, or is removed when it has a single point.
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
  void Forget();
  EditorContext& ctx_;
  const PenState& pen_;
  // The page the stroke was begun on; it stays that page's even when another page becomes
  // current meanwhile.
  PageObj* page_ = nullptr;
};

}  // namespace pomelu::drawing
