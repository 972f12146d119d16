// Freehand strokes; see stroke_tool.h. Main thread only.
#include "drawing/stroke_tool.h"

#include <algorithm>

#include "model/page_history.h"

namespace pomelu::drawing {

void ApplyPen(engine::PolylineRenderer& lr, const PenState& pen, PageObj& page) {
  lr.set_startColor(pen.line_color);
  lr.set_endColor(pen.line_color);
  lr.receiveShadows = false;
  lr.set_startWidth(pen.line_width);
  lr.set_endWidth(pen.line_width);
  // The eraser's strokes take away what the layer shows beneath them, down to transparent.
  lr.erases = pen.PenErases();
  lr.set_sortingOrder(page.sortingOrder);
  page.sortingOrder++;
}

void StrokeTool::Forget() {
  lineObject = {};
  lineRenderer = nullptr;
  page_ = nullptr;
  followsPressure_ = false;
}

PageObj* StrokeTool::LivePage() const {
  return ctx_.HasPage(page_) ? page_ : nullptr;
}

void StrokeTool::BeginDrawLine() {
  // Whatever happens below, no stroke of an earlier gesture is the current one any more.
  Forget();
  PageObj& page = *ctx_.currentPage;
  engine::SceneObject* go = ctx_.scene().Instantiate("line", page.page());
  if (!go) return;
  lineRenderer = go->GetComponent<engine::PolylineRenderer>();
  lineObject = go->ref();
  page_ = &page;
  ApplyPen(*lineRenderer, pen_, page);
  index = 0;
  LengthOfLineRenderer = 0;
  page.AddElements(lineObject, page.currLayerId);
}

void StrokeTool::Press(const engine::Touch& t) {
  BeginDrawLine();
  if (!lineObject) return;
  // A finger that came onto the canvas from the interface (off a bar, past a slider's end) did
  // not press here: only a real press leaves a dot when it lifts without moving.
  pressedHere_ = t.phase == engine::TouchPhase::Began;
  // A mouse, or a finger whose device reports no pressure, draws the pen's width throughout: such
  // a stroke carries no widths of its own and looks exactly as before pressure was known.
  followsPressure_ = pen_.usePressure && t.hasPressure();
  pressure_ = followsPressure_ ? t.pressure : 1;
  // The press point is the stroke's first point, however near the end of the last stroke it is.
  position = ctx_.TouchWorldPoint(t);
  LengthOfLineRenderer = 1;
  lineRenderer->set_positionCount(1);
  lineRenderer->SetPosition(0, position);
  if (followsPressure_) lineRenderer->SetWidth(0, WidthNow());
  index = 1;
}

void StrokeTool::Release(const engine::Touch& t) {
  // The lift frame's position is the stroke's last point (a quick stroke ends where it lifted).
  FollowPressure(t);
  Sample(ctx_.TouchWorldPoint(t));
  FinishDrawLine();
}

void StrokeTool::FollowPressure(const engine::Touch& t) {
  if (followsPressure_ && t.hasPressure())
    pressure_ += (t.pressure - pressure_) * kPressureSmoothing;
}

float StrokeTool::WidthNow() const {
  const float full = lineRenderer ? lineRenderer->startWidth() : pen_.line_width;
  if (!followsPressure_) return full;
  return full *
         (kLightestWidthShare + (1 - kLightestWidthShare) * std::clamp(pressure_, 0.0f, 1.0f));
}

void StrokeTool::Sample(engine::Vec3 p) {
  if (engine::Vec3::Distance(position, p) > kSampleDistance) {
    position = p;
    LengthOfLineRenderer += 1;
    if (lineObject) lineRenderer->set_positionCount(LengthOfLineRenderer);
  }
  if (!lineObject) return;  // no stroke was begun, or its page was put away: nothing to write
  while (index < LengthOfLineRenderer) {
    lineRenderer->SetPosition(index, position);
    if (followsPressure_) lineRenderer->SetWidth(index, WidthNow());
    ++index;
  }
}

void StrokeTool::FinishDrawLine() {
  // Only the stroke begun in this gesture is finished; without one there is nothing to do.
  PageObj* page = LivePage();
  if (!lineObject || !page) {
    Forget();
    return;
  }
  engine::ObjectRef stroke = lineObject;
  if (lineRenderer->positionCount() == 1 && pressedHere_) {
    // A tap: the one point twice is a segment of no length, which the round caps draw as a dot.
    lineRenderer->set_positionCount(2);
    lineRenderer->SetPosition(1, lineRenderer->GetPosition(0));
  }
  if (lineRenderer->positionCount() > 1) {
    AddAddLineCommand(ctx_.scene(), *page);
  } else {
    page->sortingOrder--;
    page->DestroyElement(ctx_.scene(), stroke);
  }
  Forget();
}

void StrokeTool::DeleteCurrLine() {
  // The stroke being drawn is its page's most recent element; its drawing-order number is not
  // given back.
  PageObj* page = LivePage();
  if (lineObject && page) page->DestroyElement(ctx_.scene(), lineObject);
  Forget();
}

void StrokeTool::SetLineRenderProperty(engine::SceneObject* go) {
  auto* lr = go->GetComponent<engine::PolylineRenderer>();
  if (!lr) return;
  ApplyPen(*lr, pen_, *ctx_.currentPage);
  index = 0;
  LengthOfLineRenderer = 0;
}

}  // namespace pomelu::drawing
