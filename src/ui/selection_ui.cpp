// The selection's interface; see selection_ui.h. Main thread only.
#include "ui/selection_ui.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/icons.h"

namespace pomelu {

using engine::SceneObject;

namespace {

constexpr int kSlotCpy = 3;  // in the "More" panel, after reset, save and open

// The free-form switch: a loop drawn as a dashed closed curve with a short cord from it.
void LassoGlyph(cairo_t* cr, const engine::Color&) {
  const double dash[] = {2.6, 1.8};
  cairo_save(cr);
  cairo_set_dash(cr, dash, 2, 0);
  cairo_save(cr);
  cairo_translate(cr, 12, 14);
  cairo_scale(cr, 1, 0.7);
  cairo_arc(cr, 0, 0, 8.5, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_move_to(cr, 7, 9);
  cairo_curve_to(cr, 5, 6, 8, 4, 6, 2);
  cairo_stroke(cr);
}

// A closed path through `path` (screen pixels, inside the box `r`), dashed in `c`.
void DashedClosedPath(cairo_t* cr, const engine::Box& r, const std::vector<engine::Vec2>& path,
                      const engine::Color& c, float dashLength, float lineWidth) {
  if (path.size() < 2) return;
  const double dash[] = {dashLength, dashLength * 0.6};
  cairo_save(cr);
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, lineWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_move_to(cr, r.x0 + path[0].x, r.y0 + path[0].y);
  for (size_t i = 1; i < path.size(); ++i) cairo_line_to(cr, r.x0 + path[i].x, r.y0 + path[i].y);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Shows and hides the selection's pieces, places the drag rectangle and picks the copy/paste
// button's picture, after the frame's tools have run.
class SelectionViews : public engine::Behaviour {
 public:
  const Painter* painter = nullptr;
  SceneObject* panel = nullptr;
  SceneObject* question = nullptr;
  SceneObject* rectangle = nullptr;
  SceneObject* chosen = nullptr;  // the dashed outline of the picture while copy or cut is asked
  // The same for a free-form selection: its path, as it was drawn.
  SceneObject* chosenPath = nullptr;
  engine::Image* chosenPathImage = nullptr;
  std::vector<engine::Vec2> shownPath;  // screen pixels
  SceneObject* lassoPath = nullptr;  // the free-form path while it is drawn
  engine::Image* lassoImage = nullptr;
  size_t lassoPoints = 0;  // the points drawn last: the picture is redrawn when more come
  engine::Image* cpyIcon = nullptr;
  void LateUpdate() override {
    const SelectionView& t = painter->selectionView();
    const bool open = t.open();
    if (panel->activeSelf() != open) panel->SetActive(open);
    if (question->activeSelf() != t.askingCopyOrCut()) question->SetActive(t.askingCopyOrCut());
    if (rectangle->activeSelf() != t.draggingRectangle())
      rectangle->SetActive(t.draggingRectangle());
    if (t.draggingRectangle()) {
      const engine::Vec2 s = t.rectangleStart(), e = t.pointer();
      auto* rt = rectangle->GetComponent<engine::RectTransform>();
      const engine::Vec2 at{std::min(s.x, e.x), std::min(s.y, e.y)};
      const engine::Vec2 size{std::fabs(e.x - s.x), std::fabs(e.y - s.y)};
      if (rt->anchoredPosition() != at) rt->set_anchoredPosition(at);
      if (rt->sizeDelta() != size) rt->set_sizeDelta(size);
    }
    const bool lasso = t.drawingLasso() && t.lassoPath().size() >= 2;
    if (lassoPath->activeSelf() != lasso) lassoPath->SetActive(lasso);
    if (lasso && t.lassoPath().size() != lassoPoints) {
      lassoPoints = t.lassoPath().size();
      lassoImage->SetDirty();
    }
    if (!lasso) lassoPoints = 0;
    engine::Box box;
    std::vector<engine::Vec2> path;
    const bool freeForm = t.askingCopyOrCut() && t.chosenPath(path);
    if (chosenPath->activeSelf() != freeForm) chosenPath->SetActive(freeForm);
    if (freeForm && path != shownPath) {
      shownPath = std::move(path);
      chosenPathImage->SetDirty();
    }
    const bool outline = t.askingCopyOrCut() && !freeForm && t.chosenRectangle(box);
    if (chosen->activeSelf() != outline) chosen->SetActive(outline);
    if (outline) {
      auto* rt = chosen->GetComponent<engine::RectTransform>();
      const engine::Vec2 at{float(box.x0), float(box.y0)};
      const engine::Vec2 size{float(box.x1 - box.x0), float(box.y1 - box.y0)};
      if (rt->anchoredPosition() != at) rt->set_anchoredPosition(at);
      if (rt->sizeDelta() != size) rt->set_sizeDelta(size);
    }
    if (cpyIcon) {
      const char* want = t.pasteReady() ? "Img/UI/paste_layer" : "Img/UI/copy_layer";
      if (cpyIcon->resourcePath() != want) cpyIcon->SetResource(want);
    }
  }
};

}  // namespace

void BuildSelectionUi(const InterfaceBuild& b, SceneObject* morePanel) {
  engine::Scene& scene = b.engine.scene();
  const UiScale s = b.s;
  Painter* p = &b.painter;
  auto* views = b.managerObj->AddComponent<SelectionViews>();
  views->painter = p;

  // The translucent rectangle: the tool's colour at a tenth, its edges in full.
  SceneObject* rect = MakeUI(scene, "SelectRectangle", b.canvas);
  rect->GetComponent<engine::RectTransform>()->Place({0, 0}, {0, 0}, {0, 0}, {0, 0});
  auto* img = rect->AddComponent<engine::Image>();
  img->raycastTarget = false;
  const engine::Color c = p->selectionView().rectangleColor();
  img->set_painter([c](cairo_t* cr, const engine::Box& r, const engine::Color&) {
    cairo_save(cr);
    cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
  });
  rect->SetActive(false);
  views->rectangle = rect;

  // The chosen rectangle, dashed, until copy or cut is chosen (the handles come after).
  SceneObject* chosen = MakeUI(scene, "SelectChosen", b.canvas);
  chosen->GetComponent<engine::RectTransform>()->Place({0, 0}, {0, 0}, {0, 0}, {0, 0});
  auto* dashed = chosen->AddComponent<engine::Image>();
  dashed->raycastTarget = false;
  const float dashLength = s(14), lineWidth = std::max(2.0f, s(3));
  dashed->set_painter(
      [c, dashLength, lineWidth](cairo_t* cr, const engine::Box& r, const engine::Color&) {
        const double dash[] = {dashLength, dashLength * 0.6};
        cairo_save(cr);
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, lineWidth);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        cairo_stroke(cr);
        cairo_restore(cr);
      });
  chosen->SetActive(false);
  views->chosen = chosen;

  // The free-form path while it is drawn, dashed as the chosen rectangle is, closed back to its
  // start so that it shows what the release will select. It spans the screen: the points are
  // screen pixels, as the rectangle's corners are.
  SceneObject* lassoPath = MakeUI(scene, "SelectLassoPath", b.canvas);
  lassoPath->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  auto* lassoImage = lassoPath->AddComponent<engine::Image>();
  lassoImage->raycastTarget = false;
  lassoImage->set_painter(
      [p, c, dashLength, lineWidth](cairo_t* cr, const engine::Box& r, const engine::Color&) {
        const std::vector<engine::Vec2>& path = p->selectionView().lassoPath();
        DashedClosedPath(cr, r, path, c, dashLength, lineWidth);
      });
  lassoPath->SetActive(false);
  views->lassoPath = lassoPath;
  views->lassoImage = lassoImage;

  // A free-form selection's path, dashed the same way, in place of the chosen rectangle.
  SceneObject* chosenPath = MakeUI(scene, "SelectChosenPath", b.canvas);
  chosenPath->GetComponent<engine::RectTransform>()->Stretch({0, 0}, {1, 1});
  auto* chosenPathImage = chosenPath->AddComponent<engine::Image>();
  chosenPathImage->raycastTarget = false;
  chosenPathImage->set_painter(
      [views, c, dashLength, lineWidth](cairo_t* cr, const engine::Box& r, const engine::Color&) {
        const std::vector<engine::Vec2>& path = views->shownPath;
        DashedClosedPath(cr, r, path, c, dashLength, lineWidth);
      });
  chosenPath->SetActive(false);
  views->chosenPath = chosenPath;
  views->chosenPathImage = chosenPathImage;

  // The switch, OK and Cancel, in a small bar under the top bar.
  b.engine.resources().RegisterPicture("Img/UI/lasso", IconOnGrid(LassoGlyph));
  SceneObject* panel = MakeUI(scene, "PanelSelectBtn", b.container);
  panel->GetComponent<engine::RectTransform>()->Place(
      {0.5f, 1}, {0.5f, 1}, {0, -s(style::kTopBarHeight + 20)}, {s(450), s(140)});
  auto* bg = panel->AddComponent<engine::Image>();
  bg->set_color(style::kBar);
  bg->set_painter(CardPicture(s(style::kCornerRadius), std::max(1.0f, s(2))));
  IconButton lasso =
      MakeIconButton(panel, "Btn_SelectLasso", "Img/UI/lasso", {1 / 6.0f, 0.5f}, {0, 0}, s);
  lasso.look->isActive = [p] { return p->selectionView().lassoOn(); };
  OnClick(lasso.button, b.managerObj, [p] { p->OnBtnSelectLassoClick(); });
  IconButton ok = MakeIconButton(panel, "Btn_SelectOk", "Img/UI/ok", {0.5f, 0.5f}, {0, 0}, s);
  OnClick(ok.button, b.managerObj, [p] { p->OnBtnSelectOkClick(); });
  IconButton cancel =
      MakeIconButton(panel, "Btn_SelectCancel", "Img/UI/close", {5 / 6.0f, 0.5f}, {0, 0}, s);
  OnClick(cancel.button, b.managerObj, [p] { p->OnBtnSelectCancelClick(); });
  panel->SetActive(false);
  views->panel = panel;

  // Copy or cut: a small panel under OK and Cancel, with no dim, so that OK, Cancel and the
  // canvas stay within reach while it asks.
  SceneObject* question = MakeUI(scene, "Win_CopyOrCut", b.container);
  question->GetComponent<engine::RectTransform>()->Place(
      {0.5f, 1}, {0.5f, 1}, {0, -s(style::kTopBarHeight + 20 + 140 + 16)}, {s(300), s(140)});
  auto* qbg = question->AddComponent<engine::Image>();
  qbg->set_color(style::kBar);
  qbg->set_painter(CardPicture(s(style::kCornerRadius), std::max(1.0f, s(2))));
  IconButton copy =
      MakeIconButton(question, "Btn_CopyPic", "Img/UI/copy", {0.25f, 0.5f}, {0, 0}, s);
  OnClick(copy.button, b.managerObj, [p] { p->OnBtnCopyPicClick(); });
  IconButton cut = MakeIconButton(question, "Btn_CutPic", "Img/UI/cut", {0.75f, 0.5f}, {0, 0}, s);
  OnClick(cut.button, b.managerObj, [p] { p->OnBtnCutPicClick(); });
  question->SetActive(false);
  views->question = question;

  // Copy and paste a whole layer.
  if (morePanel) {
    IconButton cpy = MakeIconButton(morePanel, "Btn_Cpy", "Img/UI/copy_layer",
                                    {(kSlotCpy + 0.5f) / kBottomSlots, 0.5f}, {0, 0}, s);
    auto closeMore = b.CloseMore();
    OnClick(cpy.button, b.managerObj, [p, closeMore] {
      closeMore();
      p->OnBtnCpyClick();
    });
    views->cpyIcon = cpy.icon;
  }
}

}  // namespace pomelu
