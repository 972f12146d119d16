// Freehand strokes: one polyline per one-finger gesture, sampled once per frame on the current
// layer of the current page. Main thread only.
#include "editor/painter.h"
#include "engine/engine.h"

namespace pomelu {

void Painter::BeginDrawLine() {
  // Whatever happens below, no stroke of an earlier gesture is the current one any more.
  lineObject = {};
  lineRenderer = nullptr;
  if (input().touchCount() == 0) return;
  engine::SceneObject* go = scene().Instantiate("line", currentPage->page());
  if (!go) return;
  lineRenderer = go->GetComponent<engine::PolylineRenderer>();
  lineObject = go->ref();
  lineRenderer->set_startColor(line_color);
  lineRenderer->set_endColor(line_color);
  lineRenderer->receiveShadows = false;
  lineRenderer->set_startWidth(line_width);
  lineRenderer->set_endWidth(line_width);
  lineRenderer->set_sortingOrder(currentPage->sortingOrder);
  currentPage->sortingOrder++;
  index = 0;
  LengthOfLineRenderer = 0;
  currentPage->AddElements(lineObject, currentPage->currLayerId);
}

void Painter::GameDraw() {
  const engine::Input& in = input();
  if (in.touchCount() == 0) {
    FinishDrawLine();
    gameState.state = State::stop;
    return;
  }
  if (in.touchCount() == 2 && in.GetTouch(1).phase == engine::TouchPhase::Moved) {
    DeleteCurrLine();
    gameState.last_state = State::stop;
    gameState.state = State::canvasOp;
    return;
  }
  engine::Vec3 p = TouchWorldPoint(in.GetTouch(0));
  if (engine::Vec3::Distance(position, p) > kSampleDistance) {
    position = p;
    LengthOfLineRenderer += 1;
    if (lineObject) lineRenderer->set_positionCount(LengthOfLineRenderer);
  }
  if (!lineObject) return;  // no stroke was begun: nothing to write into
  while (index < LengthOfLineRenderer) {
    lineRenderer->SetPosition(index, position);
    ++index;
  }
}

void Painter::FinishDrawLine() {
  // Only the stroke begun in this gesture is finished; without one there is nothing to do.
  if (!lineObject) return;
  engine::ObjectRef stroke = lineObject;
  if (lineRenderer->positionCount() > 1) {
    AddAddLineCommand();
  } else {
    currentPage->sortingOrder--;
    currentPage->DestroyElement(scene(), stroke);
  }
  lineObject = {};
  lineRenderer = nullptr;
}

void Painter::DeleteCurrLine() {
  // The stroke being drawn is the page's most recent element; its drawing-order number is not
  // given back.
  if (!lineObject) return;
  engine::ObjectRef stroke = lineObject;
  currentPage->DestroyElement(scene(), stroke);
  lineObject = {};
  lineRenderer = nullptr;
}

void Painter::SetLineRenderProperty(engine::SceneObject* go) {
  auto* lr = go->GetComponent<engine::PolylineRenderer>();
  if (!lr) return;
  lr->set_startColor(line_color);
  lr->set_endColor(line_color);
  lr->receiveShadows = false;
  lr->set_startWidth(line_width);
  lr->set_endWidth(line_width);
  lr->set_sortingOrder(currentPage->sortingOrder);
  currentPage->sortingOrder++;
  index = 0;
  LengthOfLineRenderer = 0;
}

}  // namespace pomelu
