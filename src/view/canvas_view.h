// Zoom and pan of the canvas: two fingers change the common field of view and shift of the
// canvas camera and every layer camera; after every frame the cameras are placed from that view
// state. On the desktop the mouse wheel zooms about the pointer and a middle or right drag pans.
// CanvasView is also the `canvasOp` tool state, a temporary one that returns to the state it was
// entered from when the fingers lift. Main thread only.
#pragma once

#include "engine/base/math.h"
#include "model/editor_context.h"
#include "model/tool_state.h"

namespace pomelu::view {

class CanvasView : public ToolState {
 public:
  static constexpr float kStartDistance = 60;  // the start-up field of view, degrees

  explicit CanvasView(EditorContext& ctx) : ctx_(ctx) {}

  void Frame() override { CanvasOp(); }

  void CanvasOp();
  void ScalerAndMoveCam();
  void ScaleCamera();
  void MoveCamera(engine::Vec2 vMove);
  void ResetScaleAndMove();
  // Puts every layer camera in front of its layer as the canvas camera stands at the origin.
  void PlaceLayerCameras();
  // Desktop: the mouse wheel zooms, a middle or right drag pans (any tool state but play).
  void DesktopViewInput();

  // ----- the view -----
  engine::Vec2 cameraPosition;
  float distance = kStartDistance;  // the field of view of every camera, degrees
  float thresholdScaler = 10;
  float thresholdMove = 5;
  float distanceFactor = 0.1f;
  float moveFactor = 0.001f;
  float maxDistance = 100;
  float minDistance = 5;
  float ScaleMoveFixedFactor = 0.045f;

  // ----- the pinch -----
  engine::Vec2 oldPosition1, oldPosition2;
  float touchDistance = 0;
  float accumulationTouchDistance = 0;
  float currentAccumulationMoveDistance1 = 0, currentAccumulationMoveDistance2 = 0;
  engine::Vec2 accumulationDeltaTouchDistance1, accumulationDeltaTouchDistance2;
  engine::Vec2 dirVector;

 private:
  EditorContext& ctx_;
  engine::Vec2 last_mouse_;
};

}  // namespace pomelu::view
