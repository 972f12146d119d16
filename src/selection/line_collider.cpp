// Line colliders, borders, outlines and the close button; see line_collider.h. Main thread only.
#include "selection/line_collider.h"

#include <cmath>

#include "engine/engine.h"

namespace pomelu::selection {

using engine::Vec2;
using engine::Vec3;

// Setting a path replaces what index i held. Past the end, the list grows to i + 1 and the paths
// skipped over stay empty, which OverlapPoint passes over.
void PolygonCollider::SetPath(size_t i, std::vector<Vec2> path) {
  if (paths.size() <= i) paths.resize(i + 1);
  paths[i] = std::move(path);
}

// Casts a ray from the point towards greater x and flips the answer at each polygon edge it
// crosses. The flag carries over from path to path, so a path lying within another makes a hole.
// In the square (0,0) to (4,4), the point (1,2) crosses only the side at x = 4 and is inside.
bool PolygonCollider::OverlapPoint(Vec2 world) const {
  const Vec3 l = gameObject().InverseTransformPoint({world.x, world.y, gameObject().worldZ()});
  bool inside = false;
  for (const auto& path : paths) {
    const size_t n = path.size();
    // j trails i by one and starts at the last point, which closes the path. For an empty path n -
    // 1 wraps round, but the loop body never runs.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const Vec2 a = path[i], b = path[j];
      // On an edge: inside.
      const float cross = (b.x - a.x) * (l.y - a.y) - (b.y - a.y) * (l.x - a.x);
      // A zero cross product only says that the point is on the edge's endless line; the range
      // checks keep it between the two ends.
      if (std::fabs(cross) < 1e-6f && std::min(a.x, b.x) <= l.x && l.x <= std::max(a.x, b.x) &&
          std::min(a.y, b.y) <= l.y && l.y <= std::max(a.y, b.y))
        return true;
      // An end counts either as above the point or as not above it, so a vertex at the point's own
      // height is not crossed twice. A level edge fails this test before the division by b.y -
      // a.y.
      if ((a.y > l.y) != (b.y > l.y) && l.x < (b.x - a.x) * (l.y - a.y) / (b.y - a.y) + a.x)
        inside = !inside;
    }
  }
  return inside;
}

// ----- lineCollider -----

void lineCollider::Start() {
  if (!mainCamera)
    if (engine::SceneObject* o = scene().FindAny("Main Camera"))
      mainCamera = o->GetComponent<engine::Camera>();
  if (drawingLine) {
    drawingLine->set_positionCount(0);
    drawingLine->set_enabled(false);
  }
}

void lineCollider::Update() {
  const engine::Input& in = engine().input();
  if (!mainCamera || in.touchCount() == 0) return;
  const engine::Touch& t = in.GetTouch(0);
  Vec3 p = mainCamera->ScreenToWorldPoint({t.position.x, t.position.y, 10});
  p.z = 0;
  tmpTouchPos = p;
  // The flag ties the later phases to a press seen here: a touch already down when this behaviour
  // first updates neither adds points nor leaves a line.
  if (t.phase == engine::TouchPhase::Began) {
    tmpIsMouseDown = true;
    OnPressScreen(p);
  } else if ((t.phase == engine::TouchPhase::Moved || t.phase == engine::TouchPhase::Stationary) &&
             tmpIsMouseDown) {
    OnTouchScreen(p);
  } else if ((t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Canceled) &&
             tmpIsMouseDown) {
    OnReleaseScreen(p);
    tmpIsMouseDown = false;
  }
}

void lineCollider::OnPressScreen(Vec3 pressPos) {
  touchPosList.clear();
  lastPos = pressPos;
  if (drawingLine) {
    drawingLine->set_positionCount(0);
    drawingLine->set_enabled(true);
  }
}

void lineCollider::OnTouchScreen(Vec3 touchPos) {
  tmpStartPoint = lastPos;
  tmpEndPoint = touchPos;
  const Vec3 d = tmpEndPoint - tmpStartPoint;
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= minTouchDistance) return;
  touchPosList.push_back(lastPos);
  if (drawingLine) {
    // The drawn line trails the finger by one recorded step.
    drawingLine->set_positionCount(int(touchPosList.size()));
    drawingLine->SetPosition(int(touchPosList.size()) - 1, lastPos);
  }
  lastPos = touchPos;
}

void lineCollider::OnReleaseScreen(Vec3 releasePos) {
  if (drawingLine) {
    drawingLine->set_positionCount(0);
    drawingLine->set_enabled(false);
  }
  touchPosList.push_back(releasePos);
  // A line needs at least three recorded steps besides the release point; a shorter drag leaves no
  // object.
  if (touchPosList.size() > 3) CreateColliderLine(touchPosList);
}

engine::SceneObject* lineCollider::CreateColliderLine(const std::vector<Vec3>& pointList) {
  engine::Scene& s = scene();
  engine::SceneObject* go = s.HasTemplate(colliderLineTemplate)
                                ? s.Instantiate(colliderLineTemplate, &gameObject())
                                : s.CreateObject(colliderLineTemplate, &gameObject());
  auto* lr = go->GetComponent<engine::PolylineRenderer>();
  if (!lr) lr = go->AddComponent<engine::PolylineRenderer>();
  if (drawingLine) {
    lr->set_startWidth(drawingLine->startWidth());
    lr->set_endWidth(drawingLine->endWidth());
  }
  lr->SetPositions(pointList);
  auto* col = go->GetComponent<PolygonCollider>();
  if (!col) col = go->AddComponent<PolygonCollider>();
  col->SetPath(0, GetColliderPath(pointList));
  return go;
}

// Builds both sides in one pass: each point's one side goes to the front of the result, the other
// to the back. For (0,0), (10,0) at width 2 the normal is (0,1), giving (10,-1), (0,-1), (0,1),
// (10,1). Fewer than two points give an empty path.
std::vector<Vec2> lineCollider::GetColliderPath(const std::vector<Vec3>& p) {
  colliderWidth = drawingLine ? drawingLine->startWidth() : 0;
  const float half = colliderWidth / 2;
  pointList2.clear();
  for (const Vec3& q : p) pointList2.push_back({q.x, q.y});
  std::vector<Vec2> result;
  const size_t n = pointList2.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const Vec2 d = pointList2[i] - pointList2[i + 1];
    const float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Two equal points have no direction. A zero normal avoids dividing by zero and puts both
    // sides on the point itself.
    const Vec2 m = len > 0 ? Vec2{d.y / len, -d.x / len} : Vec2{0, 0};
    auto add = [&](Vec2 at) {
      result.insert(result.begin(), Vec2{at.x - m.x * half, at.y - m.y * half});
      result.push_back({at.x + m.x * half, at.y + m.y * half});
    };
    add(pointList2[i]);
    if (i + 2 == n) add(pointList2[i + 1]);  // the last point, with the last normal
  }
  return result;
}

// ----- AddBorder -----

void AddBorder::ShowBorderLine() {
  if (border) border->SetActive(true);
}

void AddBorder::HideBorderLine() {
  if (border) border->SetActive(false);
}

void AddBorder::DrawBorder() {
  engine::Scene& s = scene();
  engine::SceneObject* o = s.HasTemplate("lineBorder") ? s.Instantiate("lineBorder", nullptr)
                                                       : s.CreateObject("lineBorder");
  border = o->ref();
  auto* lr = o->GetComponent<engine::PolylineRenderer>();
  if (!lr) lr = o->AddComponent<engine::PolylineRenderer>();
  lr->set_loop(true);
  lr->set_positionCount(0);
  auto* cam = gameObject().GetComponent<engine::Camera>();
  if (!cam) return;
  for (Vec2 v : {Vec2{0, 0}, Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}})
    DrawBorderLine(*lr, cam->ViewportToWorldPoint({v.x, v.y, 1}));
}

void AddBorder::DrawBorderLine(engine::PolylineRenderer& lr, Vec3 position) {
  lr.set_startColor(border_color);
  lr.set_endColor(border_color);
  lr.set_startWidth(border_width);
  lr.set_endWidth(border_width);
  lr.set_sortingLayer(kBorderSortingLayer);
  // Appends one corner by growing the count first, so DrawBorder has to reset the count to 0
  // before its four calls. The loop setting then joins the last corner to the first.
  lr.set_positionCount(lr.positionCount() + 1);
  lr.SetPosition(lr.positionCount() - 1, position);
}

// ----- MyOutLine -----

void MyOutLine::LateUpdate() {
  if (outlineCamera) outlineCamera->Render();
}

// ----- HideSelf -----

void HideSelf::Awake() {
  RegisterOperation("OnBtnHideSelfClick", [this] { OnBtnHideSelfClick(); });
}

void HideSelf::OnBtnHideSelfClick() {
  gameObject().SetActive(false);
  if (ctx && ctx->hooks.cancelSelection) ctx->hooks.cancelSelection();
}

}  // namespace pomelu::selection
