// Shape tools: a straight line, a hollow rectangle and an ellipse fitted between where the finger
// went down and where it is now. The shape follows the finger while it is down, becomes one
// history step of its page when it lifts, and is removed when more fingers turn the gesture into
// a canvas operation or the tool is left. Each shape is a canvas tool of its own (a ShapeKind:
// how its element is made and fitted) that the canvas controller drives in the shape's tool
// state; ShapeTool holds what they share. Main thread only.
#pragma once

#include <array>
#include <vector>

#include "drawing/pen_state.h"
#include "engine/render/renderer.h"
#include "model/canvas_controller.h"
#include "model/editor_context.h"

namespace pomelu::drawing {

class ShapeTool;

// One shape tool: its tool state and in-progress flag, and the two things in which the shapes
// differ, making the element and fitting it. The press begins a shape and fits it to the press
// point, every move fits it to the finger, the release registers it, a cancel removes it.
class ShapeKind : public CanvasTool {
 public:
  ShapeKind(ShapeTool& tool, State state, bool& inProgress)
      : tool_(tool), state_(state), inProgress_(inProgress) {}
  State state() const { return state_; }
  bool InProgress() const { return inProgress_; }

  void Press(const engine::Touch& t) override;
  void Move(const engine::Touch& t) override { Follow(t.position); }
  void Release(const engine::Touch&) override;
  void Cancel() override;

 protected:
  // Makes the element under `parent` with the pen applied, keeping its renderers in the tool;
  // null when its template is missing.
  virtual engine::SceneObject* Make(engine::SceneObject* parent) = 0;
  // Fits the element between SelectStartScreenPosition and the screen point `c`.
  virtual void Fit(engine::Vec2 c) = 0;

  // An instance of `templateName` under `parent` with the pen applied.
  engine::SceneObject* MakeShapeLine(const char* templateName, engine::SceneObject* parent);
  // The world points of the low and high screen corners of the box between the start and `c`.
  void Corners(engine::Vec2 c, engine::Vec3& low, engine::Vec3& high) const;
  ShapeTool& tool_;

 private:
  void Follow(engine::Vec2 c);
  State state_;
  bool& inProgress_;
};

// From where the finger went down to where it is: the direction is kept.
class StraightLine final : public ShapeKind {
 public:
  using ShapeKind::ShapeKind;

 protected:
  engine::SceneObject* Make(engine::SceneObject* parent) override;
  void Fit(engine::Vec2 c) override;
};

// Four sides under one container, so that the rectangle is one element and one history step.
class HollowRectangle final : public ShapeKind {
 public:
  using ShapeKind::ShapeKind;

 protected:
  engine::SceneObject* Make(engine::SceneObject* parent) override;
  void Fit(engine::Vec2 c) override;
};

// An outline of 50 points inside the box, closed by repeating its first two.
class Ellipse final : public ShapeKind {
 public:
  using ShapeKind::ShapeKind;

 protected:
  engine::SceneObject* Make(engine::SceneObject* parent) override;
  void Fit(engine::Vec2 c) override;
};

class ShapeTool {
 public:
  ShapeTool(EditorContext& ctx, PenState& pen) : ctx_(ctx), pen_(pen) {}

  // A shape button: the shape's state becomes the tool; the pen is kept as it is and saved.
  void Choose(ShapeKind& shape);
  // Removes the shape in progress (if any) without a history entry.
  void CancelShapeInProgress();
  bool AnyShapeInProgress() const;

  engine::Vec2 SelectStartScreenPosition;
  bool draw_straight_line = false;
  bool draw_hollow_rectangle = false;
  bool draw_Circle = false;
  engine::ObjectRef shapeElement;  // the element of the shape in progress
  engine::PolylineRenderer* straight_line_lineRenderer = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_top = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_right = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_bottom = nullptr;
  engine::PolylineRenderer* rectangle_lineRenderer_left = nullptr;
  engine::PolylineRenderer* circle_lineRenderer = nullptr;
  std::vector<engine::Vec3> points;

  // The three shapes, each the canvas tool of its state.
  StraightLine straightLine{*this, State::drawStraightLine, draw_straight_line};
  HollowRectangle rectangle{*this, State::drawRectangle, draw_hollow_rectangle};
  Ellipse circle{*this, State::drawCircle, draw_Circle};
  std::array<ShapeKind*, 3> All() { return {&straightLine, &rectangle, &circle}; }

 private:
  friend class ShapeKind;
  friend class StraightLine;
  friend class HollowRectangle;
  friend class Ellipse;
  // The finger lifted (the shape's flag is cleared): the shape stays on its page as one history
  // step.
  void Register();
  void Forget();
  // The shape's page, if it is still one of the project's pages.
  PageObj* LivePage() const;

  EditorContext& ctx_;
  PenState& pen_;
  PageObj* page_ = nullptr;  // where the shape in progress was begun
};

}  // namespace pomelu::drawing
