// The top bar, at the 1080-pixel reference width:
//
//   [menu] [undo] [redo]   ([<])  page  ([>])   ([layers]) ([play])
//
// The bracketed places at the right edge belong to the layers and play buttons. Main thread only.
#include "ui/top_bar.h"

#include "ui/chang_an.h"
#include "ui/model_views.h"

namespace pomelu {

using engine::SceneObject;
using engine::Vec2;

namespace {

// Buttons counted from the left edge and from the right edge, 130 px apart.
constexpr float kTopPitch = 130;
constexpr float kTopFirst = 75;                          // centre of the first button from its edge
constexpr int kTopMenu = 0, kTopUndo = 1, kTopRedo = 2;  // from the left
// Btn_Play takes right place 0 and Btn_Layer right place 1. Between the two groups, the page
// number with page turning at kPageTurnOffset either side of it, kPageGroupShift right of the
// bar's middle.
constexpr float kPageTurnOffset = 150;
constexpr float kPageGroupShift = 65;

}  // namespace

TopBar BuildTopBar(const InterfaceBuild& b, engine::Text* pageLabel) {
  const UiScale s = b.s;
  Painter* p = &b.painter;
  Btn* btn = b.btn;
  SceneObject* top = MakeBar(b.container, "TopBar", Edge::Top, style::kTopBarHeight, s);
  auto topLeft = [&](int i) { return Vec2{kTopFirst + i * kTopPitch, -style::kTopBarHeight / 2}; };
  TopBar bar;
  bar.menu = MakeIconButton(top, "Btn_Menu", "Img/UI/menu", {0, 1}, topLeft(kTopMenu), s);
  OnClick(bar.menu.button, b.managerObj, [btn, closeMore = b.CloseMore()] {
    closeMore();
    btn->OnBtnMenuClick();
  });
  bar.undo = MakeIconButton(top, "Btn_Undo", "Img/UI/undo", {0, 1}, topLeft(kTopUndo), s);
  OnClick(bar.undo.button, b.managerObj, [p] { p->OnBtnUndoClick(); });
  bar.redo = MakeIconButton(top, "Btn_Redo", "Img/UI/redo", {0, 1}, topLeft(kTopRedo), s);
  OnClick(bar.redo.button, b.managerObj, [p] { p->OnBtnRedoClick(); });
  for (const IconButton* history : {&bar.undo, &bar.redo}) {
    auto* state = history->object->AddComponent<HistoryButtonState>();
    state->painter = p;
    state->button = history->button;
    state->redo = history == &bar.redo;
  }

  if (engine::Text* page = pageLabel) {
    auto* label = page->gameObject().AddComponent<PageLabel>();
    label->painter = p;
    label->text = page;
    page->gameObject().SetParent(top);
    page->rectTransform()->Place(
        {0.5f, 0.5f}, {0.5f, 0.5f}, {s(kPageGroupShift), 0},
        {s(2 * kPageTurnOffset - style::kButtonSize), s(style::kTopBarHeight)});
    page->set_fontSize(s(56));
    page->set_color(style::kInk);
    page->raycastTarget = false;
  }
  // Page turning beside the page number; holding a button turns page after page.
  for (int dir : {1, 0}) {
    IconButton turn = MakeIconButton(
        top, dir ? "Btn_Previous" : "Btn_Next", dir ? "Img/UI/previous" : "Img/UI/next",
        {0.5f, 0.5f}, {kPageGroupShift + (dir ? -kPageTurnOffset : kPageTurnOffset), 0}, s);
    // The long press takes the pointer in place of the click.
    turn.button->set_enabled(false);
    auto* hold = turn.object->AddComponent<ChangAn>();
    hold->dir = dir;
    hold->painter = p;
  }
  return bar;
}

}  // namespace pomelu
