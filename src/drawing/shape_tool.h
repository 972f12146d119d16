// Shape tools: a straight line, a hollow rectangle and an ellipse fitted between where the finger
// went down and where it is now. The shape follows the finger while it is down, becomes one
// history step of its page when it lifts, and is removed when more fingers turn the gesture into
// a canvas operation or the tool is left. Each shape is a tool state of its own (ShapeState);
// ShapeTool holds what they share. Main thread only.
#pragma once

#include <array>
#include <vector>

#include "drawing/pen_state.h"
#include "engine/render/renderer.h"
#include "model/editor_context.h"
#include "model/tool_state.h"

namespace pomelu::drawing {

enum class Shape { straightLine, rectangle, circle };

class ShapeTool {
 public:
  ShapeTool(EditorContext& ctx, PenState& pen) : ctx_(ctx), pen_(pen) {}

  // A shape button: the shape's state becomes the tool; the pen is kept as it is and saved.
  void Choose(Shape shape);
  // The frame of a shape's state.
  void HandleFrame(Shape shape);
  // Removes the shape in progress (if any) without a history entry.
  void CancelShapeInProgress();
  bool AnyShapeInProgress() const;
  static State StateOf(Shape shape);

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

 private:
  bool& InProgress(Shape shape);
  void Begin(Shape shape);
  void Update(Shape shape);
  void DrawStraightLineBegan();
  void DrawStraightLineing();
  void DrawRectangleBegan();
  void DrawRectangleing();
  void DrawCircleBegan();
  void DrawCircleing();
  void Register(Shape shape);
  void Start(Shape shape, engine::SceneObject* element);
  void Forget();
  engine::SceneObject* MakeShapeLine(const char* templateName, engine::SceneObject* parent);
  engine::Vec2 PointerPosition() const;
  void Corners(engine::Vec2 c, engine::Vec3& low, engine::Vec3& high) const;
  // The shape's page, if it is still one of the project's pages.
  PageObj* LivePage() const;

  EditorContext& ctx_;
  PenState& pen_;
  PageObj* page_ = nullptr;  // where the shape in progress was begun
};

class ShapeState : public ToolState {
 public:
  ShapeState(ShapeTool& tool, Shape shape) : tool_(tool), shape_(shape) {}
  void Leave() override { tool_.CancelShapeInProgress(); }
  void Frame() override { tool_.HandleFrame(shape_); }

 private:
  ShapeTool& tool_;
  Shape shape_;
};

}  // namespace pomelu::drawing
