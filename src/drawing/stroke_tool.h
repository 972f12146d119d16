// Freehand strokes: one polyline per one-finger gesture, sampled once per frame on the current
// layer of the page where the finger went down. StrokeTool is the `draw` state; PenIdle is the
// `stop` state that starts a stroke when one finger moves, or a canvas gesture when two fingers
// come. Main thread only.
#pragma once

#include "drawing/pen_state.h"
#include "engine/render/renderer.h"
#include "model/editor_context.h"
#include "model/tool_state.h"

namespace pomelu::drawing {

// Gives a new element's polyline the pen and the next drawing-order number of `page`.
void ApplyPen(engine::PolylineRenderer& lr, const PenState& pen, PageObj& page);

class StrokeTool : public ToolState {
 public:
  static constexpr double kSampleDistance = 0.0025;  // world units

  StrokeTool(EditorContext& ctx, const PenState& pen) : ctx_(ctx), pen_(pen) {}

  void Frame() override { GameDraw(); }

  void BeginDrawLine();
  void GameDraw();
  // The stroke becomes one history step of its page, or is removed when it has a single point.
  void FinishDrawLine();
  // Removes the stroke being drawn (a canvas gesture took over).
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

class PenIdle : public ToolState {
 public:
  PenIdle(EditorContext& ctx, StrokeTool& stroke) : ctx_(ctx), stroke_(stroke) {}
  void Frame() override { GameStop(); }
  void GameStop();

 private:
  EditorContext& ctx_;
  StrokeTool& stroke_;
};

}  // namespace pomelu::drawing
