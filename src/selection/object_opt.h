// The picture handles: a frame of five buttons in the screen-space canvas over a picture on the
// canvas (a selected picture or an inserted text), to stretch it in width, in height or in both,
// to move it and to turn it. The frame (ObjectOpt, on the handle container) and the picture are
// changed together with the same factors and angles, so the frame keeps framing the picture.
// Each button (MyDragInLine) calls the container's operations with a DragParames record, and the
// container tells the editor that a handle is held through the context's typed hook. The
// container's operations are also registered by name for scripts. Main thread only.
#pragma once

#include <string>

#include "engine/base/math.h"
#include "engine/render/camera.h"
#include "engine/scene/behaviour.h"
#include "engine/ui/widgets.h"
#include "model/editor_context.h"

namespace pomelu::selection {

// What a handle button passes with every call.
struct DragParames {
  int dir = 0;  // the kind of the button (HandleDir)
  bool isPressed = false;
  engine::Vec2 offset;               // the button's anchored position minus the press point
  engine::Vec2 startUguiPosition;    // the press in the interface canvas (from its centre)
  engine::Vec2 startScreenPosition;  // the press on the screen (pixels)
  engine::Vec2 uguiPosition;         // the finger now, in the canvas
  engine::Vec2 ScreenPosition;       // the finger now, on the screen
  // From the arguments of an operation called by a script, in the order of the fields above.
  static DragParames FromArgs(const engine::Args& a);
};

enum HandleDir { kScaleWidth = 0, kScaleHeight = 1, kScaleAll = 2, kMovePic = 3, kRotatePic = 4 };

class ObjectOpt;
using HandleOperation = void (ObjectOpt::*)(const DragParames&);
// The operations a button of kind `dir` calls at the press and at each drag (null for no kind).
HandleOperation StartOperation(int dir);
HandleOperation DragOperation(int dir);

class ObjectOpt : public engine::Behaviour {
 public:
  // The editor's context, whose hook hears that a handle is held (null in a bare scene).
  const EditorContext* ctx = nullptr;
  // The full-screen rectangle of the interface canvas that holds the container: its local points
  // are the container's anchored positions.
  engine::SceneObject* canvas_ = nullptr;
  // The handles' discs in screen pixels and the gap between a disc and the frame. With a size the
  // frame lays its buttons out itself each frame: outside the target, so that the target stays in
  // view, around at least a least frame (one disc and two gaps each way from the centre) so that
  // every handle can be grabbed on a target of any size, and moved inward at the screen's edges.
  float handleSize = 0, handleGap = 0;
  // The bars over the top and the bottom of the screen (pixels): handles stay between them.
  float barTop = 0, barBottom = 0;

  void Awake() override;
  void LateUpdate() override { LayoutHandles(); }
  void LayoutHandles();

  // Frames `target` (a sprite in the scene) as `camera` shows it; does not show the frame.
  void Attach(engine::SceneObject* _target_obj, engine::Camera* camera);
  // No target any more: later drags change nothing (the picture is about to go).
  void Detach();
  void Show();
  void Hide();
  engine::SceneObject* target() const { return target_obj_.get(); }
  engine::RectTransform* rect() const;

  void SetIsDraging(const DragParames& d);
  void StartScaleWith(const DragParames& d);
  void ScaleWidth(const DragParames& d);
  void StartScaleHeight(const DragParames& d) { StartScaleWith(d); }
  void ScaleHeight(const DragParames& d);
  void StartScaleAll(const DragParames& d) { StartScaleWith(d); }
  void ScaleAll(const DragParames& d);
  void StartMovePic(const DragParames& d);
  void MovePic(const DragParames& d);
  void StartRotatePic(const DragParames& d);
  void RotatePic(const DragParames& d);

  engine::ObjectRef target_obj_;
  engine::Camera* current_camera_ = nullptr;
  engine::Vec2 mouseInPanelOpPicContainLocalStartPosition;
  engine::Vec2 PanelPicOpOldScale;
  engine::Vec3 OldScale;
  engine::Vec2 offsetPanelPicOpContainToBtnMovePic;
  engine::Vec3 offsetMouseToSprite;
  float panelPicOpContaiOldAngle = 0, spriteOldAngle = 0;  // degrees about the view axis

 private:
  engine::Vec2 CanvasPoint(engine::Vec2 screen) const;
  engine::Vec2 ContainerPoint(engine::Vec2 screen) const;
  engine::Vec3 FingerWorld(engine::Vec2 screen) const;
  // The factor along one axis that keeps the grabbed handle under the finger: `s0` the press and
  // `p` the finger now in the container's coordinates, `half0` the frame's half size at the
  // press.
  static float FollowFactor(float s0, float p, float half0);
  // Sets the frame's size and the target's scale for the factors (fx, fy) of the drag.
  void ScaleBy(float fx, float fy);
};

// One handle button: passes its press and drags to the container (its parent's ObjectOpt).
class MyDragInLine : public engine::Behaviour,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IDragHandler,
                     public engine::IPointerEnterHandler,
                     public engine::IPointerExitHandler {
 public:
  engine::RectTransform* canvas = nullptr;  // the container's full-screen parent
  int dir = 0;
  DragParames dragParames;
  engine::Vec3 imgReduceScale{0.8f, 0.8f, 1}, imgNormalScale{1, 1, 1};

  void Start() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;

 private:
  ObjectOpt* Container() const;
  engine::SceneObject* handle_container_ = nullptr;
  engine::RectTransform* imgRect = nullptr;
};

}  // namespace pomelu::selection
