// Shape tools; see shape_tool.h. Main thread only.
#include "drawing/shape_tool.h"

#include <algorithm>
#include <cmath>

#include "drawing/stroke_tool.h"
#include "model/page_history.h"

namespace pomelu::drawing {

namespace {

constexpr int kEllipsePoints = 50;
constexpr float kEllipseAngleStep = 0.1256637f;    // 2π / 50, radians
constexpr float kEllipseStartAngle = -3.1415925f;  // the leftmost point comes first
// The outline repeats its first two points so the join overlaps and shows no gap.
constexpr int kEllipsePositions = kEllipsePoints + 2;

}  // namespace

State ShapeTool::StateOf(Shape shape) {
  switch (shape) {
    case Shape::straightLine:
      return State::drawStraightLine;
    case Shape::rectangle:
      return State::drawRectangle;
    case Shape::circle:
      return State::drawCircle;
  }
  return State::stop;
}

bool& ShapeTool::InProgress(Shape shape) {
  switch (shape) {
    case Shape::straightLine:
      return draw_straight_line;
    case Shape::rectangle:
      return draw_hollow_rectangle;
    case Shape::circle:
      break;
  }
  return draw_Circle;
}

bool ShapeTool::AnyShapeInProgress() const {
  return draw_straight_line || draw_hollow_rectangle || draw_Circle;
}

PageObj* ShapeTool::LivePage() const {
  return ctx_.HasPage(page_) ? page_ : nullptr;
}

void ShapeTool::Forget() {
  shapeElement = {};
  straight_line_lineRenderer = nullptr;
  rectangle_lineRenderer_top = rectangle_lineRenderer_right = nullptr;
  rectangle_lineRenderer_bottom = rectangle_lineRenderer_left = nullptr;
  circle_lineRenderer = nullptr;
  page_ = nullptr;
}

// The finger lifted: the shape stays on its page as one history step. The command undoes the
// page's most recent element, so a shape that is no longer on the page (destroyed, or taken off
// by an undo meanwhile) must not get a command of its own.
void ShapeTool::Register(Shape shape) {
  InProgress(shape) = false;
  if (PageObj* page = LivePage()) {
    const auto& elements = page->elements;
    if (shapeElement && std::find(elements.begin(), elements.end(), shapeElement) != elements.end())
      AddAddLineCommand(ctx_.scene(), *page);
  }
  Forget();
}

engine::Vec2 ShapeTool::PointerPosition() const {
  return ctx_.input().GetTouch(0).position;
}

// The world points of the low and high screen corners of the box between the start and `c`.
void ShapeTool::Corners(engine::Vec2 c, engine::Vec3& low, engine::Vec3& high) const {
  engine::Vec2 s = SelectStartScreenPosition;
  low = ctx_.ScreenWorldPoint({std::min(s.x, c.x), std::min(s.y, c.y)});
  high = ctx_.ScreenWorldPoint({std::max(s.x, c.x), std::max(s.y, c.y)});
}

// An instance of `templateName` under `parent` with the pen applied. The shape templates are
// polylines, so an instance always has its renderer.
engine::SceneObject* ShapeTool::MakeShapeLine(const char* templateName,
                                              engine::SceneObject* parent) {
  engine::SceneObject* go = ctx_.scene().Instantiate(templateName, parent);
  if (go)
    if (auto* lr = go->GetComponent<engine::PolylineRenderer>()) ApplyPen(*lr, pen_, *page_);
  return go;
}

// The element becomes the page's element and the shape in progress. Without one (a template
// that is not registered) no shape is in progress.
void ShapeTool::Start(Shape shape, engine::SceneObject* element) {
  if (!element) {
    InProgress(shape) = false;
    Forget();
    return;
  }
  shapeElement = element->ref();
  page_->AddElements(shapeElement, page_->currLayerId);
}

void ShapeTool::Begin(Shape shape) {
  page_ = ctx_.currentPage;
  switch (shape) {
    case Shape::straightLine:
      return DrawStraightLineBegan();
    case Shape::rectangle:
      return DrawRectangleBegan();
    case Shape::circle:
      return DrawCircleBegan();
  }
}

void ShapeTool::Update(Shape shape) {
  switch (shape) {
    case Shape::straightLine:
      return DrawStraightLineing();
    case Shape::rectangle:
      return DrawRectangleing();
    case Shape::circle:
      return DrawCircleing();
  }
}

void ShapeTool::HandleFrame(Shape shape) {
  const engine::Input& in = ctx_.input();
  const int n = in.touchCount();
  if (n == 1) {
    const engine::Touch& t = in.GetTouch(0);
    // Only the beginning needs the finger off the interface; a lift anywhere ends the shape, so
    // every shape is either registered once or removed.
    if (t.phase == engine::TouchPhase::Began && !ctx_.TouchOverUI(t)) {
      if (AnyShapeInProgress()) CancelShapeInProgress();
      Begin(shape);
    } else if ((t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled) &&
               InProgress(shape)) {
      Register(shape);
    }
  } else if (n == 2) {
    CancelShapeInProgress();
    ctx_.m_IsSingleFinger = true;
    ctx_.states.ChangeTemporary(State::canvasOp, StateOf(shape));
    return;
  } else if (n >= 3) {
    CancelShapeInProgress();
  }
  if (InProgress(shape) && n > 0) {
    // The element may have been destroyed under the tool (a cleared layer or a page put away):
    // then there is nothing left to update.
    if (!shapeElement || !LivePage()) {
      InProgress(shape) = false;
      Forget();
      return;
    }
    Update(shape);
  }
}

void ShapeTool::Choose(Shape shape) {
  CancelShapeInProgress();
  pen_.KeepPenForShapes();
  ctx_.states.Change(StateOf(shape));
}

void ShapeTool::CancelShapeInProgress() {
  if (!AnyShapeInProgress()) return;
  draw_straight_line = draw_hollow_rectangle = draw_Circle = false;
  if (PageObj* page = LivePage(); page && shapeElement) {
    // One number back, also for the rectangle's four sides.
    page->sortingOrder--;
    page->DestroyElement(ctx_.scene(), shapeElement);
  }
  Forget();
}

// ----- straight line -----

void ShapeTool::DrawStraightLineBegan() {
  SelectStartScreenPosition = PointerPosition();
  draw_straight_line = true;
  engine::SceneObject* go = MakeShapeLine("straight_line", page_->page());
  straight_line_lineRenderer = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  Start(Shape::straightLine, go);
}

void ShapeTool::DrawStraightLineing() {
  // From where the finger went down to where it is: the direction is kept.
  straight_line_lineRenderer->set_positionCount(2);
  straight_line_lineRenderer->SetPosition(0, ctx_.ScreenWorldPoint(SelectStartScreenPosition));
  straight_line_lineRenderer->SetPosition(1, ctx_.ScreenWorldPoint(PointerPosition()));
}

// ----- hollow rectangle -----

void ShapeTool::DrawRectangleBegan() {
  SelectStartScreenPosition = PointerPosition();
  draw_hollow_rectangle = true;
  // The four sides live under one container so that the rectangle is one element and one
  // history step.
  engine::SceneObject* box = ctx_.scene().CreateObject("rectangle", page_->page());
  box->set_localPosition({0, 0, 0});
  engine::PolylineRenderer** sides[] = {&rectangle_lineRenderer_top, &rectangle_lineRenderer_right,
                                        &rectangle_lineRenderer_bottom,
                                        &rectangle_lineRenderer_left};
  for (engine::PolylineRenderer** side : sides) {
    engine::SceneObject* go = MakeShapeLine("rectangle_line", box);
    *side = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  }
  if (!rectangle_lineRenderer_top) {  // no template of that name: no rectangle either
    ctx_.scene().Destroy(box);
    box = nullptr;
  }
  Start(Shape::rectangle, box);
}

void ShapeTool::DrawRectangleing() {
  engine::Vec3 P, Q;
  Corners(PointerPosition(), P, Q);
  const float half = pen_.line_width / 2;
  auto side = [&](engine::PolylineRenderer* lr, engine::Vec2 a, engine::Vec2 b) {
    lr->set_positionCount(2);
    lr->SetPosition(0, {a.x, a.y, P.z});
    lr->SetPosition(1, {b.x, b.y, P.z});
  };
  // The sides along x reach half a pen width past the corners, so the corners are filled square.
  side(rectangle_lineRenderer_top, {P.x - half, P.y}, {Q.x + half, P.y});
  side(rectangle_lineRenderer_right, {Q.x, P.y}, {Q.x, Q.y});
  side(rectangle_lineRenderer_bottom, {P.x - half, Q.y}, {Q.x + half, Q.y});
  side(rectangle_lineRenderer_left, {P.x, P.y}, {P.x, Q.y});
}

// ----- ellipse -----

void ShapeTool::DrawCircleBegan() {
  SelectStartScreenPosition = PointerPosition();
  draw_Circle = true;
  points.clear();
  points.reserve(kEllipsePoints);
  engine::SceneObject* go = MakeShapeLine("circle_line", page_->page());
  circle_lineRenderer = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  Start(Shape::circle, go);
}

void ShapeTool::DrawCircleing() {
  engine::Vec3 P, Q;
  Corners(PointerPosition(), P, Q);
  const float cx = (P.x + Q.x) / 2, cy = (P.y + Q.y) / 2;
  const float rx = (Q.x - P.x) / 2, ry = (Q.y - P.y) / 2;
  points.clear();
  for (int i = 0; i < kEllipsePoints; ++i) {
    float a = float(i) * kEllipseAngleStep + kEllipseStartAngle;
    points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), 1});
  }
  circle_lineRenderer->set_positionCount(kEllipsePositions);
  for (int i = 0; i < kEllipsePoints; ++i) circle_lineRenderer->SetPosition(i, points[i]);
  circle_lineRenderer->SetPosition(kEllipsePoints, points[0]);
  circle_lineRenderer->SetPosition(kEllipsePoints + 1, points[1]);
}

}  // namespace pomelu::drawing
