// The picture handles; see object_opt.h. Main thread only.
#include "selection/object_opt.h"

#include <cmath>

#include "engine/render/renderer.h"

namespace pomelu::selection {

using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The signed angle in degrees from a to b, counter-clockwise positive, in -180..180.
float SignedAngle(Vec2 a, Vec2 b) {
  return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) * 180.0f / kPi;
}

}  // namespace

engine::Args DragParames::ToArgs() const {
  return {dir,
          isPressed ? 1 : 0,
          offset.x,
          offset.y,
          startUguiPosition.x,
          startUguiPosition.y,
          startScreenPosition.x,
          startScreenPosition.y,
          uguiPosition.x,
          uguiPosition.y,
          ScreenPosition.x,
          ScreenPosition.y};
}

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

const char* StartOperation(int dir) {
  switch (dir) {
    case kScaleWidth:
      return "StartScaleWith";
    case kScaleHeight:
      return "StartScaleHeight";
    case kScaleAll:
      return "StartScaleAll";
    case kMovePic:
      return "StartMovePic";
    case kRotatePic:
      return "StartRotatePic";
  }
  return nullptr;
}

const char* DragOperation(int dir) {
  switch (dir) {
    case kScaleWidth:
      return "ScaleWidth";
    case kScaleHeight:
      return "ScaleHeight";
    case kScaleAll:
      return "ScaleAll";
    case kMovePic:
      return "MovePic";
    case kRotatePic:
      return "RotatePic";
  }
  return nullptr;
}

// ----- ObjectOpt -----

void ObjectOpt::Awake() {
  auto reg = [this](const char* name, void (ObjectOpt::*op)(const DragParames&)) {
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

Vec2 ObjectOpt::CanvasPoint(Vec2 screen) const {
  auto* rt = canvas_ ? canvas_->GetComponent<engine::RectTransform>() : nullptr;
  return rt ? rt->ScreenToLocalPoint(screen) : screen;
}

Vec2 ObjectOpt::ContainerPoint(Vec2 screen) const {
  return rect()->ScreenToLocalPoint(screen);
}

Vec3 ObjectOpt::FingerWorld(Vec2 screen) const {
  return current_camera_ ? current_camera_->ScreenToWorldPoint({screen.x, screen.y, 1}) : Vec3{};
}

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

void ObjectOpt::Detach() {
  target_obj_ = {};
  Hide();
}

void ObjectOpt::Show() {
  if (auto* p = gameObject().parent()) p->SetActive(true);
  gameObject().SetActive(true);
}

void ObjectOpt::Hide() {
  gameObject().set_localRotationZ(0);
  gameObject().SetActive(false);
}

void ObjectOpt::SetIsDraging(const DragParames& d) {
  if (main_camera_obj) engine::SendMessage(*main_camera_obj, "SetIsDraging", d.ToArgs());
}

void ObjectOpt::StartScaleWith(const DragParames& d) {
  mouseInPanelOpPicContainLocalStartPosition = ContainerPoint(d.startScreenPosition);
  PanelPicOpOldScale = rect()->sizeDelta();
  if (engine::SceneObject* t = target()) OldScale = t->localScale();
}

void ObjectOpt::ScaleBy(float fx, float fy) {
  engine::SceneObject* t = target();
  if (!t) return;
  rect()->set_sizeDelta({fx * PanelPicOpOldScale.x, fy * PanelPicOpOldScale.y});
  t->set_localScale({fx * OldScale.x, fy * OldScale.y, OldScale.z});
}

void ObjectOpt::ScaleWidth(const DragParames& d) {
  const Vec2 s0 = mouseInPanelOpPicContainLocalStartPosition, p = ContainerPoint(d.ScreenPosition);
  if (s0.x == 0) return;  // a press on the pivot line has no factor
  ScaleBy(p.x / s0.x, 1);
}

void ObjectOpt::ScaleHeight(const DragParames& d) {
  const Vec2 s0 = mouseInPanelOpPicContainLocalStartPosition, p = ContainerPoint(d.ScreenPosition);
  if (s0.y == 0) return;
  ScaleBy(1, p.y / s0.y);
}

void ObjectOpt::ScaleAll(const DragParames& d) {
  engine::SceneObject* t = target();
  if (!t) return;
  const Vec2 s0 = mouseInPanelOpPicContainLocalStartPosition, p = ContainerPoint(d.ScreenPosition);
  float w = 0, h = 0;
  if (auto* r = t->GetComponent<engine::Renderer>()) {
    const engine::Box b = r->WorldBounds();
    w = float(b.x1 - b.x0), h = float(b.y1 - b.y0);
  }
  // A narrow picture follows the horizontal ratio, a wide one the vertical.
  const float f = w < h ? (s0.x != 0 ? p.x / s0.x : 1) : (s0.y != 0 ? p.y / s0.y : 1);
  ScaleBy(f, f);
}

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

void MyDragInLine::OnPointerDown(engine::PointerEventData& e) {
  if (!handle_container_) Start();
  dragParames.ScreenPosition = dragParames.startScreenPosition = e.position;
  if (canvas) {
    const Vec2 p = canvas->ScreenToLocalPoint(e.position);
    dragParames.uguiPosition = dragParames.startUguiPosition = p;
    if (imgRect) dragParames.offset = imgRect->anchoredPosition() - p;
  }
  dragParames.dir = dir;
  dragParames.isPressed = true;
  if (!handle_container_) return;
  engine::SendMessage(*handle_container_, "SetIsDraging", dragParames.ToArgs());
  if (const char* op = StartOperation(dir))
    engine::SendMessage(*handle_container_, op, dragParames.ToArgs());
}

void MyDragInLine::OnDrag(engine::PointerEventData& e) {
  dragParames.ScreenPosition = e.position;
  if (canvas) dragParames.uguiPosition = canvas->ScreenToLocalPoint(e.position);
  if (!handle_container_) return;
  if (const char* op = DragOperation(dir))
    engine::SendMessage(*handle_container_, op, dragParames.ToArgs());
}

void MyDragInLine::OnPointerUp(engine::PointerEventData&) {
  DragParames up;
  up.dir = dir;
  up.isPressed = false;
  if (handle_container_) engine::SendMessage(*handle_container_, "SetIsDraging", up.ToArgs());
}

void MyDragInLine::OnPointerEnter(engine::PointerEventData&) {
  gameObject().set_localScale(imgReduceScale);
}

void MyDragInLine::OnPointerExit(engine::PointerEventData&) {
  gameObject().set_localScale(imgNormalScale);
}

}  // namespace pomelu::selection
