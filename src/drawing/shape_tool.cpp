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

// The command undoes the page's most recent element, so a shape that is no longer on the page
// (destroyed, or taken off by an undo meanwhile) must not get a command of its own.
void ShapeTool::Register() {
  if (PageObj* page = LivePage()) {
    const auto& elements = page->elements;
    if (shapeElement && std::find(elements.begin(), elements.end(), shapeElement) != elements.end())
      AddAddLineCommand(ctx_.scene(), *page);
  }
  Forget();
}

void ShapeTool::Choose(ShapeKind& shape) {
  CancelShapeInProgress();
  pen_.KeepPenForShapes();
  ctx_.states.Change(shape.state());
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

// ----- what every shape does -----

void ShapeKind::Press(const engine::Touch& t) {
  // A shape whose lift this tool never saw does not stay half made.
  tool_.CancelShapeInProgress();
  tool_.page_ = tool_.ctx_.currentPage;
  tool_.SelectStartScreenPosition = t.position;
  inProgress_ = true;
  engine::SceneObject* element = Make(tool_.page_->page());
  if (!element) {  // no template of that name: no shape is in progress
    inProgress_ = false;
    tool_.Forget();
    return;
  }
  tool_.shapeElement = element->ref();
  tool_.page_->AddElements(tool_.shapeElement, tool_.page_->currLayerId);
  Follow(t.position);
}

void ShapeKind::Follow(engine::Vec2 c) {
  if (!inProgress_) return;
  // The element may have been destroyed under the tool (a cleared layer or a page put away):
  // then there is nothing left to fit.
  if (!tool_.shapeElement || !tool_.LivePage()) {
    inProgress_ = false;
    tool_.Forget();
    return;
  }
  Fit(c);
}

// Only the beginning needs the finger off the interface; a lift anywhere ends the shape, so
// every shape is either registered once or removed.
void ShapeKind::Release(const engine::Touch&) {
  if (!inProgress_) return;
  inProgress_ = false;
  tool_.Register();
}

void ShapeKind::Cancel() {
  tool_.CancelShapeInProgress();
}

// An instance of `templateName` under `parent` with the pen applied. The shape templates are
// polylines, so an instance always has its renderer.
engine::SceneObject* ShapeKind::MakeShapeLine(const char* templateName,
                                              engine::SceneObject* parent) {
  engine::SceneObject* go = tool_.ctx_.scene().Instantiate(templateName, parent);
  if (go)
    if (auto* lr = go->GetComponent<engine::PolylineRenderer>())
      ApplyPen(*lr, tool_.pen_, *tool_.page_);
  return go;
}

void ShapeKind::Corners(engine::Vec2 c, engine::Vec3& low, engine::Vec3& high) const {
  const engine::Vec2 s = tool_.SelectStartScreenPosition;
  low = tool_.ctx_.ScreenWorldPoint({std::min(s.x, c.x), std::min(s.y, c.y)});
  high = tool_.ctx_.ScreenWorldPoint({std::max(s.x, c.x), std::max(s.y, c.y)});
}

// ----- straight line -----

engine::SceneObject* StraightLine::Make(engine::SceneObject* parent) {
  engine::SceneObject* go = MakeShapeLine("straight_line", parent);
  tool_.straight_line_lineRenderer = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  return go;
}

void StraightLine::Fit(engine::Vec2 c) {
  engine::PolylineRenderer* lr = tool_.straight_line_lineRenderer;
  lr->set_positionCount(2);
  lr->SetPosition(0, tool_.ctx_.ScreenWorldPoint(tool_.SelectStartScreenPosition));
  lr->SetPosition(1, tool_.ctx_.ScreenWorldPoint(c));
}

// ----- hollow rectangle -----

engine::SceneObject* HollowRectangle::Make(engine::SceneObject* parent) {
  engine::SceneObject* box = tool_.ctx_.scene().CreateObject("rectangle", parent);
  box->set_localPosition({0, 0, 0});
  engine::PolylineRenderer** sides[] = {
      &tool_.rectangle_lineRenderer_top, &tool_.rectangle_lineRenderer_right,
      &tool_.rectangle_lineRenderer_bottom, &tool_.rectangle_lineRenderer_left};
  for (engine::PolylineRenderer** side : sides) {
    engine::SceneObject* go = MakeShapeLine("rectangle_line", box);
    *side = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  }
  if (!tool_.rectangle_lineRenderer_top) {  // no template of that name: no rectangle either
    tool_.ctx_.scene().Destroy(box);
    return nullptr;
  }
  return box;
}

void HollowRectangle::Fit(engine::Vec2 c) {
  engine::Vec3 P, Q;
  Corners(c, P, Q);
  const float half = tool_.pen_.line_width / 2;
  auto side = [&](engine::PolylineRenderer* lr, engine::Vec2 a, engine::Vec2 b) {
    lr->set_positionCount(2);
    lr->SetPosition(0, {a.x, a.y, P.z});
    lr->SetPosition(1, {b.x, b.y, P.z});
  };
  // The sides along x reach half a pen width past the corners, so the corners are filled square.
  side(tool_.rectangle_lineRenderer_top, {P.x - half, P.y}, {Q.x + half, P.y});
  side(tool_.rectangle_lineRenderer_right, {Q.x, P.y}, {Q.x, Q.y});
  side(tool_.rectangle_lineRenderer_bottom, {P.x - half, Q.y}, {Q.x + half, Q.y});
  side(tool_.rectangle_lineRenderer_left, {P.x, P.y}, {P.x, Q.y});
}

// ----- ellipse -----

engine::SceneObject* Ellipse::Make(engine::SceneObject* parent) {
  tool_.points.clear();
  tool_.points.reserve(kEllipsePoints);
  engine::SceneObject* go = MakeShapeLine("circle_line", parent);
  tool_.circle_lineRenderer = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  return go;
}

void Ellipse::Fit(engine::Vec2 c) {
  engine::Vec3 P, Q;
  Corners(c, P, Q);
  const float cx = (P.x + Q.x) / 2, cy = (P.y + Q.y) / 2;
  const float rx = (Q.x - P.x) / 2, ry = (Q.y - P.y) / 2;
  std::vector<engine::Vec3>& points = tool_.points;
  points.clear();
  for (int i = 0; i < kEllipsePoints; ++i) {
    float a = float(i) * kEllipseAngleStep + kEllipseStartAngle;
    points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), 1});
  }
  engine::PolylineRenderer* lr = tool_.circle_lineRenderer;
  lr->set_positionCount(kEllipsePositions);
  for (int i = 0; i < kEllipsePoints; ++i) lr->SetPosition(i, points[i]);
  lr->SetPosition(kEllipsePoints, points[0]);
  lr->SetPosition(kEllipsePoints + 1, points[1]);
}

}  // namespace pomelu::drawing
