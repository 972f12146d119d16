// Zoom and pan of the canvas; see canvas_view.h. Main thread only.
#include "view/canvas_view.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace pomelu::view {

namespace {
// Turns finger and mouse input into one shared view state, the field of view in distance and the
// shift in cameraPosition, which PlaceLayerCameras then copies to the cameras. In the gesture
// state CanvasOp passes touches to ScalerAndMoveCam, which measures the movement and calls
// ScaleCamera or MoveCamera once it passes a threshold. DesktopViewInput changes the same state
// from wheel and drag, and moves the canvas camera at once because its zoom has to measure with
// it.
float Dot(engine::Vec2 a, engine::Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
// One wheel notch changes the field of view by this factor.
constexpr float kWheelZoomStep = 0.9f;
}  // namespace

void CanvasView::CanvasOp() {
  if (ctx_.input().touchCount() > 0)
    ScalerAndMoveCam();
  else
    ctx_.states.Return();
}

void CanvasView::ScalerAndMoveCam() {
  const engine::Input& in = ctx_.input();
  if (in.touchCount() < 2) return;
  const engine::Touch& t1 = in.GetTouch(0);
  const engine::Touch& t2 = in.GetTouch(1);
  // While the flag is set the old positions equal the new ones, so the first moved frame measures
  // zero change and cannot make the view jump. The flag is cleared only at the end of such a
  // frame.
  if (ctx_.m_IsSingleFinger) {
    oldPosition1 = t1.position;
    oldPosition2 = t2.position;
  }
  if (t1.phase != engine::TouchPhase::Moved && t2.phase != engine::TouchPhase::Moved) return;
  engine::Vec2 p1 = t1.position, p2 = t2.position;
  float d = (p1 - p2).magnitude();
  float d0 = (oldPosition1 - oldPosition2).magnitude();
  engine::Vec2 delta1 = p1 - oldPosition1, delta2 = p2 - oldPosition2;
  touchDistance = d - d0;
  accumulationTouchDistance += d - d0;
  currentAccumulationMoveDistance1 += delta1.magnitude();
  currentAccumulationMoveDistance2 += delta2.magnitude();
  accumulationDeltaTouchDistance1 = accumulationDeltaTouchDistance1 + delta1;
  accumulationDeltaTouchDistance2 = accumulationDeltaTouchDistance2 + delta2;
  // Opposite moves, or one standing finger (a product of 0), mean a zoom. If the gap grows by 4
  // pixels a frame, the sum reaches 12 on the third measured change and passes 10, yet ScaleCamera
  // applies only that frame's 4.
  if (std::fabs(accumulationTouchDistance) > thresholdScaler &&
      Dot(accumulationDeltaTouchDistance1, accumulationDeltaTouchDistance2) <= 0) {
    dirVector = ctx_.screenCenter - p1;
    ScaleCamera();
    accumulationTouchDistance = 0;
    accumulationDeltaTouchDistance1 = accumulationDeltaTouchDistance2 = {};
  }
  // The zoom above clears both direction sums, which makes this product 0, so one frame never
  // zooms and pans. The path lengths are not cleared here: at 5 pixels a frame the second measured
  // move passes the threshold, and panning then continues every frame.
  if (std::fabs(currentAccumulationMoveDistance1) > thresholdMove &&
      std::fabs(currentAccumulationMoveDistance2) > thresholdMove &&
      Dot(accumulationDeltaTouchDistance1, accumulationDeltaTouchDistance2) > 0) {
    MoveCamera(delta1);
    accumulationDeltaTouchDistance1 = accumulationDeltaTouchDistance2 = {};
  }
  oldPosition1 = p1;
  oldPosition2 = p2;
  ctx_.m_IsSingleFinger = false;
}

void CanvasView::ScaleCamera() {
  float dt = ctx_.deltaTime();
  distance -= touchDistance * distanceFactor * dt;
  distance = std::clamp(distance, minDistance, maxDistance);
  // At a limit the shift is skipped, so pinching on against it does not make the view drift.
  if (minDistance < distance && distance < maxDistance)
    cameraPosition =
        cameraPosition - dirVector * (1.0f / 1000) * (touchDistance * ScaleMoveFixedFactor * dt);
}

void CanvasView::MoveCamera(engine::Vec2 vMove) {
  float dt = ctx_.deltaTime();
  // Scaling by distance makes pans finer when zoomed in: 4 pixels at 60 degrees with a 0.01 s
  // frame and a factor of 0.001 shift by 0.0024.
  cameraPosition = cameraPosition - vMove * (distance * moveFactor * dt);
}

void CanvasView::ResetScaleAndMove() {
  distance = kStartDistance;
  cameraPosition = {0, 0};
}

void CanvasView::PlaceLayerCameras() {
  if (ctx_.canvasCamera) {
    ctx_.canvasCamera->set_fieldOfView(distance);
    ctx_.canvasCamera->gameObject().set_position({cameraPosition.x, cameraPosition.y, 0});
  }
  for (size_t i = 0; i < ctx_.cameraList.size(); ++i) {
    // Even indexes take the current page's offset, odd ones the last page's, and each pair shares
    // a layer: camera 3 gives cur 0, last 1, layer 1.
    float cur = float((i + 1) % 2), last = float(i % 2), layer = float(i / 2);
    engine::Vec3 p{cameraPosition.x + cur * GameInfo::CurrentCamOffset.x +
                       last * GameInfo::LastCamOffset.x + layer * GameInfo::layerPageOffset.x,
                   cameraPosition.y + cur * GameInfo::CurrentCamOffset.y +
                       last * GameInfo::LastCamOffset.y + layer * GameInfo::layerPageOffset.y,
                   0};
    ctx_.cameraList[i]->set_fieldOfView(distance);
    ctx_.cameraList[i]->gameObject().set_position(p);
  }
}

void CanvasView::DesktopViewInput() {
  if (!ctx_.canvasCamera || ctx_.gameState.state == State::play) return;
  const engine::Input& in = ctx_.input();
  engine::Vec2 mouse = in.mousePosition();
  float wheel = in.mouseScrollDelta();
  if (wheel != 0 && !ctx_.engine().ui().IsPointerOverUI(mouse)) {
    // Zoom about the pointer: the canvas point under it stays under it.
    engine::Vec3 before = ctx_.canvasCamera->ScreenToWorldPoint({mouse.x, mouse.y, 1});
    // The power makes notches multiply: 3 notches take 60 to 60 * 0.729 = 43.74, and -3 take it
    // back unless a limit was hit.
    distance = std::clamp(distance * std::pow(kWheelZoomStep, wheel), minDistance, maxDistance);
    // Must be set before the second measurement, or before and after would be equal and the point
    // would slide away.
    ctx_.canvasCamera->set_fieldOfView(distance);
    engine::Vec3 after = ctx_.canvasCamera->ScreenToWorldPoint({mouse.x, mouse.y, 1});
    cameraPosition = cameraPosition + engine::Vec2{before.x - after.x, before.y - after.y};
    ctx_.canvasCamera->gameObject().set_position({cameraPosition.x, cameraPosition.y, 0});
  }
  bool panning = in.GetMouseButton(1) || in.GetMouseButton(2);
  // The frame of the press is left out, so a pointer jump arriving with the press does not pan.
  if (panning && !(in.GetMouseButtonDown(1) || in.GetMouseButtonDown(2))) {
    // The drawing follows the pointer exactly.
    engine::Vec2 d = mouse - last_mouse_;
    double ppu = ctx_.canvasCamera->PixelsPerUnit(1);
    cameraPosition = cameraPosition - engine::Vec2{float(d.x / ppu), float(d.y / ppu)};
  }
  // Stored without a drag too, so the next one starts from the pointer's latest place.
  last_mouse_ = mouse;
}

}  // namespace pomelu::view
