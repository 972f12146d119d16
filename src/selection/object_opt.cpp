// The picture handles; see object_opt.h. Main thread only.
#include "selection/object_opt.h"

#include <algorithm>
#include <cmath>

#include "engine/render/renderer.h"

namespace pomelu::selection {

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kPi = 3.14159265358979323846f;
// A scaled target keeps at least this half size (canvas units, screen pixels): never less than
// one pixel across, so it stays visible and can be scaled back.
constexpr float kLeastHalf = 0.5f;

// Where a handle of each kind stands, as sides of the frame: -1 left or below, 1 right or above.
Vec2 HandleSide(int dir) {
  switch (dir) {
    case kScaleWidth:
      return {1, 0};
    case kScaleHeight:
      return {0, 1};
    case kScaleAll:
      return {1, 1};
    case kMovePic:
      return {-1, -1};
    case kRotatePic:
      return {-1, 1};
  }
  // An unknown kind has no side, so LayoutHandles starts it from the frame's centre.
  return {0, 0};
}

// The signed angle in degrees from a to b, counter-clockwise positive, in -180..180.
float SignedAngle(Vec2 a, Vec2 b) {
  // The arctangent of cross over dot needs no unit vectors, since both carry the same product of
  // lengths. From (1,0) to (0,1) they are 1 and 0, which gives 90.
  return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) * 180.0f / kPi;
}

}  // namespace

// Reads twelve values by position: the handle kind, the pressed flag, then five x, y pairs.
// Scripts depend on this order, so a new field belongs at the end.
DragParames DragParames::FromArgs(const engine::Args& a) {
  using engine::ArgFloat;
  DragParames d;
  d.dir = engine::ArgInt(a, 0);
  d.isPressed = engine::ArgInt(a, 1) != 0;
  d.offset = {ArgFloat(a, 2), ArgFloat(a, 3)};
  d.startUguiPosition = {ArgFloat(a, 4), ArgFloat(a, 5)};
  d.startScreenPosition = {ArgFloat(a, 6), ArgFloat(a, 7)};
  d.uguiPosition = {ArgFloat(a, 8), ArgFloat(a, 9)};
  d.ScreenPosition = {ArgFloat(a, 10), ArgFloat(a, 11)};
  return d;
}

// Pairs with DragOperation: for each kind, the start operation records the state that its drag
// operation measures from. A kind added to one switch needs its case in the other. Unknown kinds
// give null, which the callers check.
HandleOperation StartOperation(int dir) {
  switch (dir) {
    case kScaleWidth:
      return &ObjectOpt::StartScaleWith;
    case kScaleHeight:
      return &ObjectOpt::StartScaleHeight;
    case kScaleAll:
      return &ObjectOpt::StartScaleAll;
    case kMovePic:
      return &ObjectOpt::StartMovePic;
    case kRotatePic:
      return &ObjectOpt::StartRotatePic;
  }
  return nullptr;
}

HandleOperation DragOperation(int dir) {
  switch (dir) {
    case kScaleWidth:
      return &ObjectOpt::ScaleWidth;
    case kScaleHeight:
      return &ObjectOpt::ScaleHeight;
    case kScaleAll:
      return &ObjectOpt::ScaleAll;
    case kMovePic:
      return &ObjectOpt::MovePic;
    case kRotatePic:
      return &ObjectOpt::RotatePic;
  }
  return nullptr;
}

// ----- ObjectOpt -----

void ObjectOpt::Awake() {
  // For scripts; the buttons call the operations themselves.
  auto reg = [this](const char* name, HandleOperation op) {
    // The lambda copies op because it outlives this call of reg. A script has to call the start
    // operation before the matching drag operation, as a press on the handle does.
    RegisterOperation(name,
                      [this, op](const engine::Args& a) { (this->*op)(DragParames::FromArgs(a)); });
  };
  reg("SetIsDraging", &ObjectOpt::SetIsDraging);
  reg("StartScaleWith", &ObjectOpt::StartScaleWith);
  reg("ScaleWidth", &ObjectOpt::ScaleWidth);
  reg("StartScaleHeight", &ObjectOpt::StartScaleHeight);
  reg("ScaleHeight", &ObjectOpt::ScaleHeight);
  reg("StartScaleAll", &ObjectOpt::StartScaleAll);
  reg("ScaleAll", &ObjectOpt::ScaleAll);
  reg("StartMovePic", &ObjectOpt::StartMovePic);
  reg("MovePic", &ObjectOpt::MovePic);
  reg("StartRotatePic", &ObjectOpt::StartRotatePic);
  reg("RotatePic", &ObjectOpt::RotatePic);
}

engine::RectTransform* ObjectOpt::rect() const {
  return gameObject().GetComponent<engine::RectTransform>();
}

// With no canvas to convert by, the screen point itself serves as the canvas point.
Vec2 ObjectOpt::CanvasPoint(Vec2 screen) const {
  auto* rt = canvas_ ? canvas_->GetComponent<engine::RectTransform>() : nullptr;
  return rt ? rt->ScreenToLocalPoint(screen) : screen;
}

// Measures in the frame's own axes, so once the frame is turned, the scale handles still work
// along its sides and not along the screen's.
Vec2 ObjectOpt::ContainerPoint(Vec2 screen) const {
  return rect()->ScreenToLocalPoint(screen);
}

Vec3 ObjectOpt::FingerWorld(Vec2 screen) const {
  return current_camera_ ? current_camera_->ScreenToWorldPoint({screen.x, screen.y, 1}) : Vec3{};
}

// Fits the frame to the target's bounds as the camera shows them: the corners go from world to
// screen to canvas units. Bounds that land on 20..100 by 130..210 in the canvas give the centre
// (60,170) and the size 80 x 80. The frame starts upright whatever the target's own angle is,
// which is why StartRotatePic keeps two angles.
void ObjectOpt::Attach(engine::SceneObject* target, engine::Camera* camera) {
  target_obj_ = target ? target->ref() : engine::ObjectRef{};
  current_camera_ = camera;
  engine::RectTransform* rt = rect();
  if (target && camera) {
    if (auto* r = target->GetComponent<engine::Renderer>()) {
      const engine::Box b = r->WorldBounds();
      const float z = target->position().z;
      const Vec3 lo = camera->WorldToScreenPoint({float(b.x0), float(b.y0), z});
      const Vec3 hi = camera->WorldToScreenPoint({float(b.x1), float(b.y1), z});
      const Vec2 a = CanvasPoint({lo.x, lo.y}), c = CanvasPoint({hi.x, hi.y});
      const Vec2 mid = CanvasPoint({(lo.x + hi.x) / 2, (lo.y + hi.y) / 2});
      rt->set_anchoredPosition(mid);
      rt->set_sizeDelta({std::fabs(c.x - a.x), std::fabs(c.y - a.y)});
    }
  }
  gameObject().set_localRotationZ(0);
  mouseInPanelOpPicContainLocalStartPosition = {0, 0};
}

void ObjectOpt::LayoutHandles() {
  if (handleSize <= 0) return;
  engine::RectTransform* rt = rect();
  const Vec2 size = rt->sizeDelta();
  // The least half size holds handles apart on a tiny frame. With size 40 and gap 10 both values
  // are 30: a half width of 100 puts the right handle at 130, one of 5 at 60, and one of -100 at
  // -130.
  const float least = handleSize / 2 + handleGap, out = handleSize / 2 + handleGap;
  // Beyond the edge on the side the frame has now: after a mirror the handles cross with it.
  auto along = [&](float half, float side) {
    const float sign = half < 0 ? -1.0f : 1.0f;
    return side * sign * (std::max(std::fabs(half), least) + out);
  };
  engine::Box screen;
  if (auto* c = canvas_ ? canvas_->GetComponent<engine::RectTransform>() : nullptr) {
    screen = c->ScreenBox();
    screen.y0 += barBottom;
    screen.y1 -= barTop;
  }
  const float r = handleSize / 2;
  for (engine::SceneObject* child : gameObject().children()) {
    auto* drag = child->GetComponent<MyDragInLine>();
    auto* hr = child->GetComponent<engine::RectTransform>();
    if (!drag || !hr) continue;
    const Vec2 side = HandleSide(drag->dir);
    Vec2 at{along(size.x / 2, side.x), along(size.y / 2, side.y)};
    // Kept on the screen: a handle beyond an edge moves inward, so a target taken off the screen
    // can still be brought back.
    if (!screen.empty() && screen.x1 - screen.x0 > 2 * r && screen.y1 - screen.y0 > 2 * r) {
      // The clamp works in screen pixels and the result goes back through the frame's transform,
      // so it also holds for a turned frame. The size check above keeps each lower limit below its
      // upper one, as std::clamp requires. With a box of 0..400 and r = 20, a handle at 430 moves
      // to 380.
      const Vec2 s = rt->localToScreen().Apply(at);
      const Vec2 in{std::clamp(s.x, float(screen.x0) + r, float(screen.x1) - r),
                    std::clamp(s.y, float(screen.y0) + r, float(screen.y1) - r)};
      if (in != s) at = rt->ScreenToLocalPoint(in);
    }
    // The positions above are measured from the frame's centre, so both anchors have to be there.
    if (hr->anchorMin() != Vec2{0.5f, 0.5f} || hr->anchorMax() != Vec2{0.5f, 0.5f}) {
      hr->set_anchorMin({0.5f, 0.5f});
      hr->set_anchorMax({0.5f, 0.5f});
    }
    if (hr->anchoredPosition() != at) hr->set_anchoredPosition(at);
  }
}

void ObjectOpt::Detach() {
  target_obj_ = {};
  Hide();
}

// The parent is switched on too, as an object under an inactive parent would not show. Hide
// switches off only the frame and leaves the parent as it is.
void ObjectOpt::Show() {
  if (auto* p = gameObject().parent()) p->SetActive(true);
  gameObject().SetActive(true);
}

void ObjectOpt::Hide() {
  gameObject().set_localRotationZ(0);
  gameObject().SetActive(false);
}

void ObjectOpt::SetIsDraging(const DragParames& d) {
  if (ctx && ctx->hooks.handleHeld) ctx->hooks.handleHeld(d.isPressed);
}

// Keeps the press point, the frame's size and the target's scale. Every later factor applies to
// these, not to the current values. Despite its name, PanelPicOpOldScale holds a size in canvas
// units.
void ObjectOpt::StartScaleWith(const DragParames& d) {
  mouseInPanelOpPicContainLocalStartPosition = ContainerPoint(d.startScreenPosition);
  PanelPicOpOldScale = rect()->sizeDelta();
  if (engine::SceneObject* t = target()) OldScale = t->localScale();
}

// The factors are relative to the press, so repeated drag events do not compound. With a size of
// 80 and a scale of 2, a factor of 1.5 gives 120 and 3, and a following 1.25 gives 100 and 2.5. A
// negative factor mirrors the frame and the target together.
void ObjectOpt::ScaleBy(float fx, float fy) {
  engine::SceneObject* t = target();
  if (!t) return;
  rect()->set_sizeDelta({fx * PanelPicOpOldScale.x, fy * PanelPicOpOldScale.y});
  t->set_localScale({fx * OldScale.x, fy * OldScale.y, OldScale.z});
}

// Returns the edge's new distance from the centre as a multiple of the old one. With half0 = 50
// and a press at 60, grip is 10: a finger at 85 puts the edge at 75, factor 1.5; at 5 the edge
// stops at 0.5, factor 0.01; at -60 it is at -50, factor -1. A frame of no size has no ratio, so
// its factor is 1.
float ObjectOpt::FollowFactor(float s0, float p, float half0) {
  if (half0 == 0) return 1;
  // Measured on the side the frame had at the press; `grip` is how far beyond the frame's edge
  // the finger pressed (the handle stands outside it). The edge moves with the finger, by as much
  // as the finger; past the centre the target mirrors with the handle still under the finger.
  const float side = half0 < 0 ? -1.0f : 1.0f, h = std::fabs(half0);
  const float u = p * side, grip = s0 * side - h;
  const float edge = u >= 0 ? std::max(u - grip, kLeastHalf) : std::min(u + grip, -kLeastHalf);
  return edge / h;
}

void ObjectOpt::ScaleWidth(const DragParames& d) {
  const Vec2 s0 = mouseInPanelOpPicContainLocalStartPosition, p = ContainerPoint(d.ScreenPosition);
  ScaleBy(FollowFactor(s0.x, p.x, PanelPicOpOldScale.x / 2), 1);
}

void ObjectOpt::ScaleHeight(const DragParames& d) {
  const Vec2 s0 = mouseInPanelOpPicContainLocalStartPosition, p = ContainerPoint(d.ScreenPosition);
  ScaleBy(1, FollowFactor(s0.y, p.y, PanelPicOpOldScale.y / 2));
}

void ObjectOpt::ScaleAll(const DragParames& d) {
  engine::SceneObject* t = target();
  if (!t) return;
  const Vec2 s0 = mouseInPanelOpPicContainLocalStartPosition, p = ContainerPoint(d.ScreenPosition);
  float w = 0, h = 0;
  // Without a renderer both sizes stay 0 and, as for a square, the vertical ratio applies. One
  // factor for both axes keeps the picture's proportions.
  if (auto* r = t->GetComponent<engine::Renderer>()) {
    const engine::Box b = r->WorldBounds();
    w = float(b.x1 - b.x0), h = float(b.y1 - b.y0);
  }
  // A narrow picture follows the horizontal ratio, a wide one the vertical.
  const float f = w < h ? FollowFactor(s0.x, p.x, PanelPicOpOldScale.x / 2)
                        : FollowFactor(s0.y, p.y, PanelPicOpOldScale.y / 2);
  ScaleBy(f, f);
}

// Keeps two offsets from the finger, one in canvas units for the frame and one in world units for
// the target, so neither jumps to the finger. A frame at (60,170) pressed at (20,130) has the
// offset (40,40); with the finger at (30,90) it stands at (70,130).
void ObjectOpt::StartMovePic(const DragParames& d) {
  offsetPanelPicOpContainToBtnMovePic = rect()->anchoredPosition() - d.uguiPosition;
  if (engine::SceneObject* t = target())
    offsetMouseToSprite = t->position() - FingerWorld(d.ScreenPosition);
}

void ObjectOpt::MovePic(const DragParames& d) {
  engine::SceneObject* t = target();
  if (!t) return;
  rect()->set_anchoredPosition(d.uguiPosition + offsetPanelPicOpContainToBtnMovePic);
  t->set_position(FingerWorld(d.ScreenPosition) + offsetMouseToSprite);
}

void ObjectOpt::StartRotatePic(const DragParames& d) {
  StartMovePic(d);
  if (engine::SceneObject* t = target()) spriteOldAngle = t->localRotationZ();
  panelPicOpContaiOldAngle = gameObject().localRotationZ();
}

// Turns by the angle the finger has swept about the frame's centre since the press, so small
// errors do not build up over many events. From (-10,10) to (-10,-10) about (0,0) is +90, which
// takes a target that began at 30 to 120. The centre and the finger must both be in canvas units,
// as Attach sets them.
void ObjectOpt::RotatePic(const DragParames& d) {
  engine::SceneObject* t = target();
  if (!t) return;
  const Vec2 c = rect()->anchoredPosition();
  const float a = SignedAngle(d.startUguiPosition - c, d.uguiPosition - c);
  gameObject().set_localRotationZ(panelPicOpContaiOldAngle + a);
  t->set_localRotationZ(spriteOldAngle + a);
}

// ----- MyDragInLine -----

void MyDragInLine::Start() {
  handle_container_ = gameObject().parent();
  imgRect = gameObject().GetComponent<engine::RectTransform>();
}

ObjectOpt* MyDragInLine::Container() const {
  return handle_container_ ? handle_container_->GetComponent<ObjectOpt>() : nullptr;
}

void MyDragInLine::OnPointerDown(engine::PointerEventData& e) {
  // A press can arrive before Start has run; without this the container would be missing and the
  // press would do nothing.
  if (!handle_container_) Start();
  dragParames.ScreenPosition = dragParames.startScreenPosition = e.position;
  if (canvas) {
    const Vec2 p = canvas->ScreenToLocalPoint(e.position);
    dragParames.uguiPosition = dragParames.startUguiPosition = p;
    if (imgRect) dragParames.offset = imgRect->anchoredPosition() - p;
  }
  dragParames.dir = dir;
  dragParames.isPressed = true;
  ObjectOpt* opt = Container();
  if (!opt) return;
  // The hook hears of the press before the start operation records its state.
  opt->SetIsDraging(dragParames);
  if (HandleOperation op = StartOperation(dir)) (opt->*op)(dragParames);
}

void MyDragInLine::OnDrag(engine::PointerEventData& e) {
  // Only the current positions change. The start positions stay as the press left them, because
  // the rotation measures its angle from there.
  dragParames.ScreenPosition = e.position;
  if (canvas) dragParames.uguiPosition = canvas->ScreenToLocalPoint(e.position);
  ObjectOpt* opt = Container();
  if (!opt) return;
  if (HandleOperation op = DragOperation(dir)) (opt->*op)(dragParames);
}

void MyDragInLine::OnPointerUp(engine::PointerEventData&) {
  // A fresh value is enough here, since SetIsDraging passes on nothing but the pressed flag.
  DragParames up;
  up.dir = dir;
  up.isPressed = false;
  if (ObjectOpt* opt = Container()) opt->SetIsDraging(up);
}

void MyDragInLine::OnPointerEnter(engine::PointerEventData&) {
  // Changes the handle's scale only; LayoutHandles sets its position and anchors, so the two do
  // not undo each other.
  gameObject().set_localScale(imgReduceScale);
}

void MyDragInLine::OnPointerExit(engine::PointerEventData&) {
  gameObject().set_localScale(imgNormalScale);
}

}  // namespace pomelu::selection
