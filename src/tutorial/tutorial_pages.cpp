// Behaviours of tutorial pages; see tutorial_pages.h. Main thread only.
#include "tutorial/tutorial_pages.h"

#include "model/game_info.h"

namespace pomelu::tutorial {

using engine::SceneObject;
using engine::Vec3;

namespace {

// An empty object where the current page stands, for a page's demonstration strokes.
SceneObject* MakeDemoPage(engine::Scene& scene) {
  // No parent is passed, so hiding the tutorial page does not by itself take this object along.
  // Each caller keeps a reference to it and destroys it in OnDisable.
  SceneObject* o = scene.CreateObject("TutorialPage");
  o->set_position(GameInfo::CurrentPageOffset);
  return o;
}

}  // namespace

// ----- Tutorial_Content_Scale ---------------------------------------------------------------

void Tutorial_Content_Scale::OnEnable() {
  gameObject().set_localScale({0, 0, 0});
  if (Target_Btn) Target_Btn->set_localScale({1, 1, 1});
  scale = {0, 0, 0};
  dir = true;
  twinkle = true;
  scale_Target_Btn = {1, 1, 1};
  index_time = 0;
}

void Tutorial_Content_Scale::Update() {
  // With the default step of 0.03, 33 frames reach about 0.99 and the 34th about 1.02, where the
  // growth stops.
  if (scale.x < 1) {
    scale = {scale.x + deltaTime, scale.y + deltaTime, scale.z + deltaTime};
    gameObject().set_localScale(scale);
  }
  // index_time is raised after this test, so with a target the first pulse step falls in the 121st
  // update after enabling.
  if (Target_Btn && index_time >= 120 && twinkle) {
    if (dir) {
      // Steps of 0.01 in float can add up to just under 1.3, which lets one more step through: the
      // peak is then about 1.31. The frame that turns `dir` round leaves the size as it is.
      if (double(scale_Target_Btn.x) < 1.3) {
        scale_Target_Btn = {scale_Target_Btn.x + 0.01f, scale_Target_Btn.y + 0.01f,
                            scale_Target_Btn.z + 0.01f};
      } else {
        dir = false;
      }
    } else {
      if (double(scale_Target_Btn.x) > 1.0) {
        scale_Target_Btn = {scale_Target_Btn.x - 0.01f, scale_Target_Btn.y - 0.01f,
                            scale_Target_Btn.z - 0.01f};
      } else {
        // Back at its size, the pulse is over; only OnEnable sets `twinkle` again, so there is one
        // pulse per showing.
        twinkle = false;
      }
    }
    Target_Btn->set_localScale(scale_Target_Btn);
  }
  index_time += 1;
}

void Tutorial_Content_Scale::OnDisable() {
  if (Target_Btn) Target_Btn->set_localScale({1, 1, 1});
  scale_Target_Btn = {1, 1, 1};
}

// ----- Tutorial_Draw1_Draw ------------------------------------------------------------------

void Tutorial_Draw1_Draw::OnEnable() {
  engine::Scene& scene = gameObject().scene();
  SceneObject* page = MakeDemoPage(scene);
  tutorialPage = page->ref();
  // Stored before the early returns below, so that OnDisable can destroy the page even when no
  // stroke was made.
  positions.clear();
  lineRenderer = nullptr;
  index = 0;
  SceneObject* line = scene.HasTemplate(linename) ? scene.Instantiate(linename, page) : nullptr;
  if (!line) return;
  lineRenderer = line->GetComponent<engine::PolylineRenderer>();
  if (!lineRenderer) return;
  // The points must be copied before the count drops to 0, because Update feeds them back from
  // this copy.
  positions = lineRenderer->positions();
  lineRenderer->set_positionCount(0);
}

void Tutorial_Draw1_Draw::Update() {
  // lineRenderer is a plain pointer to a component under the demo page, so the page's reference is
  // tested too before the pointer is used.
  if (!lineRenderer || !tutorialPage || index >= int(positions.size())) return;
  // The count grows first so that slot `index` exists when it is written. A stroke of 7 points is
  // complete after 7 updates.
  lineRenderer->set_positionCount(index + 1);
  lineRenderer->SetPosition(index, positions[index]);
  index += 1;
}

void Tutorial_Draw1_Draw::OnDisable() {
  gameObject().scene().Destroy(tutorialPage);
  lineRenderer = nullptr;
}

// ----- Tutorial_Play ------------------------------------------------------------------------

void Tutorial_Play::OnEnable() {
  engine::Scene& scene = gameObject().scene();
  SceneObject* page = MakeDemoPage(scene);
  tutorialPage = page->ref();
  lines.clear();
  // Pointers to the names, not copies, let the second stroke be told apart by address even when
  // both names are equal.
  for (const std::string* name : {&linename1, &linename2}) {
    SceneObject* line = scene.HasTemplate(*name) ? scene.Instantiate(*name, page) : nullptr;
    if (!line) continue;
    if (name == &linename2) line->SetActive(false);
    lines.push_back(line->ref());
  }
}

void Tutorial_Play::Update() {
  // A missing template leaves fewer than two strokes, and then nothing alternates. `index` starts
  // at 1, so the first swap comes in the 20th update, not at once.
  if (lines.size() == 2 && index % 20 == 0) {
    // `i` is the stroke to hide and the other one is shown: from 0, stroke 0 goes, stroke 1
    // appears and `i` becomes 1.
    if (SceneObject* a = lines[size_t(i)].get()) a->SetActive(false);
    if (SceneObject* b = lines[size_t((i + 1) % 2)].get()) b->SetActive(true);
    i = (i + 1) % 2;
  }
  index += 1;
}

void Tutorial_Play::OnDisable() {
  gameObject().scene().Destroy(tutorialPage);
  lines.clear();
}

// ----- Tutorial_Insert ----------------------------------------------------------------------

void Tutorial_Insert::OnEnable() {
  engine::Scene& scene = gameObject().scene();
  SceneObject* page = MakeDemoPage(scene);
  tutorialPage = page->ref();
  if (scene.HasTemplate(linename)) scene.Instantiate(linename, page);
  // Comes after the instantiation, since it only reaches strokes already hanging under the page.
  SetAlpha(page, 0.1f);
}

void Tutorial_Insert::OnDisable() {
  gameObject().scene().Destroy(tutorialPage);
}

void Tutorial_Insert::SetAlpha(SceneObject* page, float alpha) {
  if (!page) return;
  if (auto* lr = page->GetComponent<engine::PolylineRenderer>()) {
    engine::Color s = lr->startColor(), e = lr->endColor();
    s.a = alpha;
    e.a = alpha;
    lr->set_startColor(s);
    lr->set_endColor(e);
  }
  // The demo page has no polyline of its own; the recursion finds the stroke at whatever depth its
  // template puts it.
  for (SceneObject* c : page->children()) SetAlpha(c, alpha);
}

// ----- Tutorial_Icon_Anim -------------------------------------------------------------------

void Tutorial_Icon_Anim::Start() {
  auto* own = gameObject().GetComponent<engine::RectTransform>();
  auto* parent = gameObject().parent()
                     ? gameObject().parent()->GetComponent<engine::RectTransform>()
                     : nullptr;
  auto* of = target ? target->GetComponent<engine::RectTransform>() : nullptr;
  if (!own || !of) return;
  // The target's place in this object's parent: its centre on the screen, brought back into the
  // parent's units, so that the icon covers the button wherever the two hang in the tree.
  engine::Box b = of->ScreenBox();
  engine::Vec2 centre{float((b.x0 + b.x1) / 2), float((b.y0 + b.y1) / 2)};
  targetPosition = {centre.x, centre.y, 0};
  engine::Vec2 local = parent ? parent->ScreenToLocalPoint(centre) : centre;
  // Both anchors on one point make the size delta below the icon's full size, whatever the
  // parent's size.
  own->set_anchorMin({0.5f, 0.5f});
  own->set_anchorMax({0.5f, 0.5f});
  own->set_pivot({0.5f, 0.5f});
  // The parent's local units have the pivot at the origin; anchored positions count from its
  // centre, the anchor.
  engine::Box pr = parent ? parent->rect() : engine::Box{};
  // If the parent's rect runs from -200 to 600 in x, its centre is 200, and a local x of 250
  // becomes an anchored x of 50.
  own->set_anchoredPosition(
      {local.x - float((pr.x0 + pr.x1) / 2), local.y - float((pr.y0 + pr.y1) / 2)});
  own->set_sizeDelta({100 * unitScale, 100 * unitScale});
}

// ----- DelayShoeText ------------------------------------------------------------------------

void DelayShoeText::OnEnable() {
  delayTime *= GameInfo::_tutorialSpeed;
}

void DelayShoeText::Update() {
  // Tested before counting: from 0 with a delay of 20, the target appears in the 22nd update, when
  // the count reads 21.
  if (deltaTime > delayTime && target) target->SetActive(true);
  deltaTime += 1;
}

// ----- FontAnim -----------------------------------------------------------------------------

void FontAnim::OnEnable() {
  fontSize = 0;
  begin = true;
  // `text` can still be null here, as Start looks it up when none was assigned.
  if (text) text->set_fontSize(0);
}

void FontAnim::Start() {
  if (!text) text = gameObject().GetComponent<engine::Text>();
}

void FontAnim::Update() {
  if (begin && fontSize < fontSizeEnd && text) {
    // fontSize counts in unscaled units and only the size handed to the text is scaled. An end of
    // 96 is met exactly after 32 frames; an end of 97 would stop at 99.
    fontSize += 3;
    text->set_fontSize(fontSize * unitScale);
  }
}

}  // namespace pomelu::tutorial
