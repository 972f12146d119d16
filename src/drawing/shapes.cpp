// Shape tools: a straight line, a hollow rectangle and an ellipse fitted between where the finger
// went down and where it is now. The shape follows the finger while it is down, becomes one
// history step when it lifts, and is removed when more fingers turn the gesture into a canvas
// operation. Main thread only.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/painter.h"
#include "engine/engine.h"
#include "ui/ui_manager.h"

namespace pomelu {

namespace {

constexpr int kEllipsePoints = 50;
constexpr float kEllipseAngleStep = 0.1256637f;    // 2π / 50, radians
constexpr float kEllipseStartAngle = -3.1415925f;  // the leftmost point comes first
// The outline repeats its first two points so the join overlaps and shows no gap.
constexpr int kEllipsePositions = kEllipsePoints + 2;

// What differs between the three tools; the per-frame handling is the same for all of them.
struct ShapeTool {
  State state;
  bool Painter::*inProgress;
  void (Painter::*begin)();
  void (Painter::*update)();
};

constexpr ShapeTool kStraightLine{State::drawStraightLine, &Painter::draw_straight_line,
                                  &Painter::DrawStraightLineBegan, &Painter::DrawStraightLineing};
constexpr ShapeTool kRectangle{State::drawRectangle, &Painter::draw_hollow_rectangle,
                               &Painter::DrawRectangleBegan, &Painter::DrawRectangleing};
constexpr ShapeTool kCircle{State::drawCircle, &Painter::draw_Circle, &Painter::DrawCircleBegan,
                            &Painter::DrawCircleing};

bool AnyShapeInProgress(const Painter& p) {
  return p.draw_straight_line || p.draw_hollow_rectangle || p.draw_Circle;
}

void ForgetShapeRenderers(Painter& p) {
  p.shapeElement = {};
  p.straight_line_lineRenderer = nullptr;
  p.rectangle_lineRenderer_top = p.rectangle_lineRenderer_right = nullptr;
  p.rectangle_lineRenderer_bottom = p.rectangle_lineRenderer_left = nullptr;
  p.circle_lineRenderer = nullptr;
}

// The finger lifted: the shape stays on the page as one history step. The command undoes the
// page's most recent element, so a shape that is no longer on the page (destroyed, or taken off
// by an undo meanwhile) must not get a command of its own.
void RegisterShape(Painter& p, const ShapeTool& tool) {
  p.*tool.inProgress = false;
  const auto& elements = p.currentPage->elements;
  if (p.shapeElement &&
      std::find(elements.begin(), elements.end(), p.shapeElement) != elements.end())
    p.AddAddLineCommand();
  ForgetShapeRenderers(p);
}

engine::Vec2 PointerPosition(const Painter& p) {
  return p.input().GetTouch(0).position;
}

engine::Vec3 WorldAtCanvas(const Painter& p, engine::Vec2 screen) {
  return p.canvasCamera->ScreenToWorldPoint({screen.x, screen.y, 1});
}

// The world points of the low and high screen corners of the box between the start and `c`.
void Corners(const Painter& p, engine::Vec2 c, engine::Vec3& low, engine::Vec3& high) {
  engine::Vec2 s = p.SelectStartScreenPosition;
  low = WorldAtCanvas(p, {std::min(s.x, c.x), std::min(s.y, c.y)});
  high = WorldAtCanvas(p, {std::max(s.x, c.x), std::max(s.y, c.y)});
}

// An instance of `templateName` under `parent` with the pen applied. The shape templates are
// polylines, so an instance always has its renderer.
engine::SceneObject* MakeShapeLine(Painter& p, const char* templateName,
                                   engine::SceneObject* parent) {
  engine::SceneObject* go = p.scene().Instantiate(templateName, parent);
  if (go) p.SetLineRenderProperty(go);
  return go;
}

// The element becomes the page's element and the shape in progress. Without one (a template
// that is not registered) no shape is in progress.
void StartShape(Painter& p, const ShapeTool& tool, engine::SceneObject* element) {
  if (!element) {
    p.*tool.inProgress = false;
    ForgetShapeRenderers(p);
    return;
  }
  p.shapeElement = element->ref();
  p.currentPage->AddElements(p.shapeElement, p.currentPage->currLayerId);
}

void HandleShapeFrame(Painter& p, const ShapeTool& tool) {
  const engine::Input& in = p.input();
  const int n = in.touchCount();
  if (n == 1) {
    const engine::Touch& t = in.GetTouch(0);
    // Only the beginning needs the finger off the interface; a lift anywhere ends the shape, so
    // every shape is either registered once or removed.
    if (t.phase == engine::TouchPhase::Began && !p.TouchOverUI(t)) {
      if (AnyShapeInProgress(p)) p.CancelShapeInProgress();
      (p.*tool.begin)();
    } else if ((t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled) &&
               p.*tool.inProgress) {
      RegisterShape(p, tool);
    }
  } else if (n == 2) {
    p.CancelShapeInProgress();
    p.m_IsSingleFinger = true;
    p.gameState.last_state = tool.state;
    p.gameState.state = State::canvasOp;
    return;
  } else if (n >= 3) {
    p.CancelShapeInProgress();
  }
  if (p.*tool.inProgress && n > 0) {
    // The element may have been destroyed under the tool (a cleared layer): then there is
    // nothing left to update.
    if (!p.shapeElement) {
      p.*tool.inProgress = false;
      ForgetShapeRenderers(p);
      return;
    }
    (p.*tool.update)();
  }
}

// What the three tool buttons share: the pen is kept as it is and saved, so that the mode
// button later leads back to the freehand pen.
void ChooseShapeTool(Painter& p, State state) {
  p.CancelShapeInProgress();
  if (p.Btn_PenColor) p.Btn_PenColor->SetActive(true);
  if (p.Btn_EraseSize) p.Btn_EraseSize->SetActive(false);
  if (!p.erase_flag) {
    p.erase_flag = true;
    if (p.image_btn_erase) p.image_btn_erase->SetResource("Img/UI/paint");
    p.line_color_old = p.line_color;
    p.line_width_old = p.line_width;
  }
  p.gameState.state = state;
  if (p.uimanager) p.uimanager->CloseAllWindow();
  if (p.Panel_botom_container) p.Panel_botom_container->SetActive(false);
}

}  // namespace

// ----- tool buttons -----

void Painter::OnBtnShapeToolClick() {
  std::fprintf(stderr, "Win_ShapeTool\n");
  if (uimanager) uimanager->ShowWindow("Win_ShapeTool");
}

void Painter::OnBtnDrawStraightLineClick() {
  ChooseShapeTool(*this, State::drawStraightLine);
}
void Painter::OnBtnDrawRectangleClick() {
  ChooseShapeTool(*this, State::drawRectangle);
}
void Painter::OnBtnDrawCircleClick() {
  ChooseShapeTool(*this, State::drawCircle);
}

// ----- per-frame handlers -----

void Painter::DrawStraightLine() {
  HandleShapeFrame(*this, kStraightLine);
}
void Painter::DrawRectangle() {
  HandleShapeFrame(*this, kRectangle);
}
void Painter::DrawCircle() {
  HandleShapeFrame(*this, kCircle);
}

void Painter::CancelShapeInProgress() {
  if (!AnyShapeInProgress(*this)) return;
  draw_straight_line = draw_hollow_rectangle = draw_Circle = false;
  if (shapeElement) {
    // One number back, also for the rectangle's four sides.
    currentPage->sortingOrder--;
    currentPage->DestroyElement(scene(), shapeElement);
  }
  ForgetShapeRenderers(*this);
}

// ----- straight line -----

void Painter::DrawStraightLineBegan() {
  SelectStartScreenPosition = PointerPosition(*this);
  draw_straight_line = true;
  engine::SceneObject* go = MakeShapeLine(*this, "straight_line", currentPage->page());
  straight_line_lineRenderer = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  StartShape(*this, kStraightLine, go);
}

void Painter::DrawStraightLineing() {
  // From where the finger went down to where it is: the direction is kept.
  straight_line_lineRenderer->set_positionCount(2);
  straight_line_lineRenderer->SetPosition(0, WorldAtCanvas(*this, SelectStartScreenPosition));
  straight_line_lineRenderer->SetPosition(1, WorldAtCanvas(*this, PointerPosition(*this)));
}

// ----- hollow rectangle -----

void Painter::DrawRectangleBegan() {
  SelectStartScreenPosition = PointerPosition(*this);
  draw_hollow_rectangle = true;
  // The four sides live under one container so that the rectangle is one element and one
  // history step.
  engine::SceneObject* box = scene().CreateObject("rectangle", currentPage->page());
  box->set_localPosition({0, 0, 0});
  engine::PolylineRenderer** sides[] = {&rectangle_lineRenderer_top, &rectangle_lineRenderer_right,
                                        &rectangle_lineRenderer_bottom,
                                        &rectangle_lineRenderer_left};
  for (engine::PolylineRenderer** side : sides) {
    engine::SceneObject* go = MakeShapeLine(*this, "rectangle_line", box);
    *side = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  }
  if (!rectangle_lineRenderer_top) {  // no template of that name: no rectangle either
    scene().Destroy(box);
    box = nullptr;
  }
  StartShape(*this, kRectangle, box);
}

void Painter::DrawRectangleing() {
  engine::Vec3 P, Q;
  Corners(*this, PointerPosition(*this), P, Q);
  const float half = line_width / 2;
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

void Painter::DrawCircleBegan() {
  SelectStartScreenPosition = PointerPosition(*this);
  draw_Circle = true;
  points.clear();
  points.reserve(kEllipsePoints);
  engine::SceneObject* go = MakeShapeLine(*this, "circle_line", currentPage->page());
  circle_lineRenderer = go ? go->GetComponent<engine::PolylineRenderer>() : nullptr;
  StartShape(*this, kCircle, go);
}

void Painter::DrawCircleing() {
  engine::Vec3 P, Q;
  Corners(*this, PointerPosition(*this), P, Q);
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

}  // namespace pomelu
